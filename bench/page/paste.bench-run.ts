import { mkdtempSync, readFileSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { afterAll, beforeAll, it } from 'vitest';
// @ts-expect-error the corpus writer is plain JavaScript
import { writeCorpus } from '../lib/corpus.mjs';
import { launchChromium, startPageServer, type PageServer } from '../../ui/testing/browser';
import type { Browser } from 'playwright-core';
import { quietAfter, watchLongTasks } from './long-tasks';
import { topFunctions } from './top-functions';

// Pasting a long text into a new document in the whole session page, beside opening the same
// text as a file: paste → its content in the document, → the page quiet again (no long task for
// a second), the longest task on the way. Prints JSON; asserts nothing. SIZE (characters) and
// ROUNDS pick the runs; PLAIN=1 pastes text that holds no Markdown; PROFILE=1 adds the main
// thread's top functions by self time during the paste; PROFILE_OUT=file.cpuprofile keeps it whole.

const ROOT = resolve(fileURLToPath(new URL('.', import.meta.url)), '../..');
const SIZE = Number(process.env.SIZE ?? 1_000_000);
const ROUNDS = Number(process.env.ROUNDS ?? 1);

let server: PageServer;
let browser: Browser;
beforeAll(async () => {
  server = await startPageServer();
  browser = await launchChromium();
});
afterAll(async () => {
  await browser?.close();
  await server?.close();
});

it('pasting a long text into a new document', async () => {
  const dir = mkdtempSync(join(tmpdir(), 'tessel-paste-'));
  let text = readFileSync((writeCorpus(dir, { doc: SIZE }, join(ROOT, 'node_modules')) as Record<string, string>).doc, 'utf8');
  if (process.env.PLAIN) text = text.replace(/[#*_`[\]|>!<~=-]/g, ' ');
  for (let round = 0; round < ROUNDS; round += 1) {
    console.log(JSON.stringify({ what: 'open', size: text.length, round, ...(await open(text)) }));
    console.log(JSON.stringify({ what: 'paste', size: text.length, round, ...(await paste(text)) }));
  }
});

async function open(markdown: string) {
  const page = await browser.newPage({ viewport: { width: 1000, height: 700 } });
  await page.addInitScript(watchLongTasks);
  await page.addInitScript((value) => {
    (window as unknown as { hostSetup: unknown }).hostSetup = value;
  }, { init: { kind: 'file', path: '/docs/a.md' }, files: { '/docs/a.md': markdown } });
  await page.goto(server.url('testing/session.html'), { waitUntil: 'commit' });
  await page.waitForFunction(() => performance.getEntriesByName('tessel:editor-ready').length === 1, null, { timeout: 600_000 });
  const ready = await page.evaluate(() => performance.getEntriesByName('tessel:editor-ready')[0].startTime);
  await page.waitForFunction(() => performance.getEntriesByName('tessel:document-shown').length === 1, null, { timeout: 600_000 });
  const shown = await page.evaluate(() => performance.getEntriesByName('tessel:document-shown')[0].startTime);
  const quiet = await quietAfter(page, ready);
  await page.close();
  return { inMs: Math.round(shown - ready), ...quiet };
}

async function paste(text: string) {
  const page = await browser.newPage({ viewport: { width: 1000, height: 700 } });
  await page.addInitScript(watchLongTasks);
  await page.addInitScript((value) => {
    (window as unknown as { hostSetup: unknown }).hostSetup = value;
  }, { init: { kind: 'blank', path: null }, files: {} });
  await page.goto(server.url('testing/session.html'), { waitUntil: 'commit' });
  await page.waitForFunction(() => performance.getEntriesByName('tessel:document-shown').length === 1, null, { timeout: 600_000 });
  await page.click('.ProseMirror');
  await page.waitForTimeout(500);
  const cdp = process.env.PROFILE ? await page.context().newCDPSession(page) : null;
  if (cdp) {
    await cdp.send('Profiler.enable');
    await cdp.send('Profiler.setSamplingInterval', { interval: 500 });
    await cdp.send('Profiler.start');
  }
  // The paste event a real Ctrl+V makes, with the text on its clipboard.
  const { start, inMs } = await page.evaluate((pasted) => {
    const start = performance.now();
    const transfer = new DataTransfer();
    transfer.setData('text/plain', pasted);
    document.querySelector('.ProseMirror')!
      .dispatchEvent(new ClipboardEvent('paste', { clipboardData: transfer, bubbles: true, cancelable: true }));
    return { start, inMs: Math.round(performance.now() - start) };
  }, text);
  const quiet = await quietAfter(page, start);
  const raw = cdp ? (await cdp.send('Profiler.stop')).profile : undefined;
  if (raw && process.env.PROFILE_OUT) writeFileSync(process.env.PROFILE_OUT, JSON.stringify(raw));
  const characters = await page.evaluate(() => document.querySelector('.ProseMirror')!.textContent!.length);
  await page.close();
  return { inMs, ...quiet, characters, ...(raw ? { profile: topFunctions(raw) } : {}) };
}
