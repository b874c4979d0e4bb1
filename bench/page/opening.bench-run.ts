import { mkdtempSync, readFileSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { afterAll, beforeAll, it } from 'vitest';
// @ts-expect-error the corpus writer is plain JavaScript
import { writeCorpus } from '../lib/corpus.mjs';
import { LONG_LINES } from '../lib/long-lines.mjs';
import { launchChromium, startPageServer, type PageServer } from '../../ui/testing/browser';
import type { Browser, Page } from 'playwright-core';
import { topFunctions } from './top-functions';

// Opening a long file in the whole session page: editor ready → first screen shown → whole
// document in, and the page's long tasks on the way (the stretches the window cannot answer).
// Prints JSON; asserts nothing. SIZES (characters, comma-separated) and ROUNDS pick the runs;
// BASE=/path/to/other/checkout opens each size in that checkout's page too, alternating with
// this one, for a ratio in one run. PROFILE=1 adds the main thread's top functions by self time;
// PROFILE_OUT=file.cpuprofile also keeps the last whole profile. TUNE="NODES_PER_STEP=500 STEP_MS=30"
// sets constants of this checkout's Markdown loader, to try values without editing it.
// DOC=long.footnotes (a key of bench/lib/long-lines.mjs) opens that document instead of the sizes.
// earlyTasks / lateTasks: the long tasks in the first and last fifth of the arrival, which
// show whether putting a part in costs more as the document already in grows.

const ROOT = resolve(fileURLToPath(new URL('.', import.meta.url)), '../..');
const SIZES = (process.env.SIZES ?? '1000000,5000000').split(',').map(Number);
const ROUNDS = Number(process.env.ROUNDS ?? 1);
const BASE = process.env.BASE;
// UNTIL=first stops at the first screen (a file too long to wait for whole): the figures after it stay empty.
const UNTIL = process.env.UNTIL === 'first' ? 'tessel:first-screen' : 'tessel:document-shown';

let servers: { name: string; server: PageServer }[] = [];
let browser: Browser;
beforeAll(async () => {
  servers = [{ name: 'this', server: await startPageServer() }];
  if (BASE) servers.unshift({ name: 'base', server: await startPageServer(BASE) });
  browser = await launchChromium();
});
afterAll(async () => {
  await browser?.close();
  for (const { server } of servers) await server.close();
});

it('opening a long file', async () => {
  const dir = mkdtempSync(join(tmpdir(), 'tessel-open-'));
  const only = LONG_LINES.find((input) => input.key === process.env.DOC);
  if (process.env.DOC && !only) throw new Error(`no document ${process.env.DOC} in bench/lib/long-lines.mjs`);
  for (const size of only ? [0] : SIZES) {
    const markdown = only ? only.make() : readFileSync((writeCorpus(dir, { doc: size }, join(ROOT, 'node_modules')) as Record<string, string>).doc, 'utf8');
    for (let round = 0; round < ROUNDS; round += 1) {
      for (const { name, server } of servers) {
        const result = await open(server, markdown, name === 'this');
        console.log(JSON.stringify({ version: name, size, round, ...result }));
      }
    }
  }
});

async function open(server: PageServer, markdown: string, tune: boolean) {
  const page = await browser.newPage({ viewport: { width: 1000, height: 700 } });
  page.on('pageerror', (error) => console.error(error));
  if (tune && process.env.TUNE) await tuneLoader(page, process.env.TUNE);
  await page.addInitScript((value) => {
    (window as unknown as { hostSetup: unknown }).hostSetup = value;
    const tasks: [number, number][] = [];
    (window as unknown as { longTasks: unknown }).longTasks = tasks;
    new PerformanceObserver((list) => {
      for (const entry of list.getEntries()) tasks.push([entry.startTime, entry.duration]);
    }).observe({ type: 'longtask', buffered: true });
  }, { init: { kind: 'file', path: '/docs/a.md' }, files: { '/docs/a.md': markdown } });
  const cdp = process.env.PROFILE ? await page.context().newCDPSession(page) : null;
  if (cdp) {
    await cdp.send('Profiler.enable');
    await cdp.send('Profiler.setSamplingInterval', { interval: 500 });
    await cdp.send('Profiler.start');
  }
  // A busy page may hold its load event back a long while: the marks below are what counts.
  await page.goto(server.url('testing/session.html'), { waitUntil: 'commit' });
  await page.waitForFunction((mark) => performance.getEntriesByName(mark).length === 1, UNTIL, { timeout: 600_000 });
  // Whatever the page still does after the mark (layout, measuring) counts too.
  await page.waitForTimeout(1500);
  const raw = cdp ? (await cdp.send('Profiler.stop')).profile : undefined;
  if (raw && process.env.PROFILE_OUT) writeFileSync(process.env.PROFILE_OUT, JSON.stringify(raw));
  const profile = raw ? topFunctions(raw) : undefined;
  const result = await page.evaluate(() => {
    const at = (name: string) => performance.getEntriesByName(name)[0]?.startTime;
    const ready = at('tessel:editor-ready');
    const tasks = ((window as unknown as { longTasks: [number, number][] }).longTasks).filter(([start]) => start >= ready);
    const longest = tasks.reduce((max, [, duration]) => Math.max(max, duration), 0);
    const lastEnd = tasks.reduce((max, [start, duration]) => Math.max(max, start + duration), ready);
    const first = at('tessel:first-screen');
    const shown = at('tessel:document-shown') ?? NaN;
    // Whether a step costs more as the document grows: the long tasks of the first and the last
    // fifth of the arrival (first screen → whole document in), their median and longest.
    const stretch = (from: number, to: number) => {
      const durations = tasks.filter(([start]) => start >= from && start < to).map(([, duration]) => duration).sort((a, b) => a - b);
      return { count: durations.length, medianMs: Math.round(durations[durations.length >> 1] ?? 0), longestMs: Math.round(durations.at(-1) ?? 0) };
    };
    const span = first === undefined ? 0 : shown - first;
    return {
      earlyTasks: first === undefined ? null : stretch(first, first + span / 5),
      lateTasks: first === undefined ? null : stretch(shown - span / 5, shown + 1),
      readyToFirstScreenMs: first === undefined ? null : Math.round(first - ready),
      readyToShownMs: Number.isNaN(shown) ? null : Math.round(shown - ready),
      readyToLastLongTaskEndMs: Math.round(lastEnd - ready),
      longestTaskMs: Math.round(longest),
      tasksOver100Ms: tasks.filter(([, duration]) => duration > 100).length,
      longTaskMs: Math.round(tasks.reduce((sum, [, duration]) => sum + duration, 0)),
    };
  });
  await page.close();
  return profile ? { ...result, profile } : result;
}

/** The loader's constants as `settings` ("NAME=value …") give them. */
async function tuneLoader(page: Page, settings: string): Promise<void> {
  await page.route(/\/markdown\/document\.ts/, async (route) => {
    const response = await route.fetch();
    let body = await response.text();
    for (const [name, value] of settings.trim().split(/\s+/).map((setting) => setting.split('='))) {
      const pattern = new RegExp(`(const ${name} = )[^;]+;`);
      if (!pattern.test(body)) throw new Error(`no constant ${name} in the loader`);
      body = body.replace(pattern, `$1${value};`);
    }
    await route.fulfill({ response, body });
  });
}
