import { mkdtempSync, readFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { afterAll, beforeAll, it } from 'vitest';
// @ts-expect-error the corpus writer is plain JavaScript
import { writeCorpus } from '../lib/corpus.mjs';
import { launchChromium, startPageServer, type PageServer } from '../../ui/testing/browser';
import type { Browser, CDPSession, Page } from 'playwright-core';
import { quietAfter, watchLongTasks } from './long-tasks';
import { topFunctions } from './top-functions';

// View → Source and back in the whole session page in chromium, with real key presses: Ctrl+/ →
// the source shown, one letter typed at the end of its text, Ctrl+/ → the formatted view shown
// with that letter, then → the page quiet again (no long task for a second), the longest task on
// the way. Prints JSON; asserts nothing. SIZE (characters, default 5 MB) and ROUNDS pick the runs;
// PROFILE=1 adds the main thread's top functions by self time for each way, until quiet.

const ROOT = resolve(fileURLToPath(new URL('.', import.meta.url)), '../..');
const SIZE = Number(process.env.SIZE ?? 5_000_000);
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

const SOURCE_SHOWN = `!!document.querySelector('.source-paper:not([hidden]) .cm-editor')`;
const FORMATTED_SHOWN = `!!document.querySelector('.source-paper[hidden]') && !document.querySelector('.paper[hidden] .wysiwyg-editor')`;

it('switching a long document to its source and back', async () => {
  const dir = mkdtempSync(join(tmpdir(), 'tessel-switch-'));
  const text = readFileSync((writeCorpus(dir, { doc: SIZE }, join(ROOT, 'node_modules')) as Record<string, string>).doc, 'utf8');
  for (let round = 0; round < ROUNDS; round += 1) console.log(JSON.stringify({ size: text.length, round, ...(await switchBothWays(text)) }));
});

/** Milliseconds from a key press on the page's clock until `shown` holds. */
async function pressUntil(page: Page, key: string, shown: string): Promise<{ at: number; ms: number }> {
  const at = await page.evaluate(() => performance.now());
  await page.keyboard.press(key);
  await page.waitForFunction(shown, null, { timeout: 600_000, polling: 'raf' });
  return { at, ms: Math.round((await page.evaluate(() => performance.now())) - at) };
}

async function startProfile(cdp: CDPSession | null): Promise<void> {
  if (!cdp) return;
  await cdp.send('Profiler.enable');
  await cdp.send('Profiler.setSamplingInterval', { interval: 500 });
  await cdp.send('Profiler.start');
}

async function stopProfile(cdp: CDPSession | null) {
  return cdp ? topFunctions((await cdp.send('Profiler.stop')).profile) : undefined;
}

async function switchBothWays(markdown: string) {
  const page = await browser.newPage({ viewport: { width: 1000, height: 700 } });
  await page.addInitScript(watchLongTasks);
  await page.addInitScript((value) => {
    (window as unknown as { hostSetup: unknown }).hostSetup = value;
  }, { init: { kind: 'file', path: '/docs/a.md' }, files: { '/docs/a.md': markdown } });
  await page.goto(server.url('testing/session.html'), { waitUntil: 'commit' });
  await page.waitForFunction(() => performance.getEntriesByName('tessel:document-shown').length === 1, null, { timeout: 600_000 });
  await quietAfter(page, 0);
  await page.click('.wysiwyg-editor > p');

  const cdp = process.env.PROFILE ? await page.context().newCDPSession(page) : null;
  await startProfile(cdp);
  const toSource = await pressUntil(page, 'Control+Slash', SOURCE_SHOWN);
  const toSourceQuiet = await quietAfter(page, toSource.at);
  const toSourceProfile = await stopProfile(cdp);
  await page.keyboard.press('Control+End');
  await page.keyboard.type('Q');
  await page.waitForTimeout(500);
  await startProfile(cdp);
  const back = await pressUntil(page, 'Control+Slash', FORMATTED_SHOWN);
  const backQuiet = await quietAfter(page, back.at);
  const backProfile = await stopProfile(cdp);
  const typed = await page.evaluate(() => document.querySelector('.wysiwyg-editor')!.lastElementChild!.textContent!.endsWith('Q'));
  await page.close();
  return {
    toSourceMs: toSource.ms,
    toSourceQuietMs: toSourceQuiet.quietMs,
    toSourceLongestMs: toSourceQuiet.longestTaskMs,
    backMs: back.ms,
    backQuietMs: backQuiet.quietMs,
    backLongestMs: backQuiet.longestTaskMs,
    typedShown: typed,
    ...(cdp ? { toSourceProfile, backProfile } : {}),
  };
}
