// Sustained typing: how many keys a second the page takes when keys come faster than it can
// (XTEST at ~500 keys/s), for Tessel beside a bare WebKitGTK page (bench/tools/bare-page: one
// web view, a contenteditable holding the same document as HTML, no editor script), and where
// each key's time goes. `node bench/key-rate.mjs` after make host; builds build/bare-page if
// missing. RUNS (3) launches per page and document, KEY_DOCS ("10KB 100KB"), KEYS (150);
// KEY_VIEWS ("formatted"; "formatted source" adds Tessel's Markdown source view, View → Source,
// typed into at its start).
//
// Per key, from the page's own clock: handling = keydown → the key's own events done (the
// editor's transaction and its listeners); to frame = then → the next frame's callbacks (other
// tasks: rendering the toolbar and counts, timers); frame → next key = style, layout and paint of
// that frame and WebKit's round trip to hand over the next queued key.
import { mkdtempSync } from 'node:fs';
import { loadavg, tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { startDisplay } from '../e2e/harness/desktop-processes.mjs';
import { waitFor } from '../e2e/harness/wait-for.mjs';
import { writeCorpus } from './lib/corpus.mjs';
import { bareCaretAtStart, BARE_NAME, launchBarePage, writeBareHtml } from './lib/bare-page.mjs';
import { tesselReadyToType } from './lib/tessel.mjs';

const ROOT = resolve(import.meta.dirname, '..');
const TESSEL = process.env.TESSEL ?? join(ROOT, 'build/tessel');
const RUNS = Number(process.env.RUNS ?? 3);
const KEYS = Number(process.env.KEYS ?? 150);
const SIZES = { '10KB': 10_000, '100KB': 100_000, '1MB': 1_000_000 };
const DOCS = (process.env.KEY_DOCS ?? '10KB 100KB').split(/[\s,]+/).filter(Boolean);
const VIEWS = (process.env.KEY_VIEWS ?? 'formatted').split(/[\s,]+/).filter(Boolean);
const TEXT = 'the quick brown fox jumps over the lazy dog '.repeat(Math.ceil(KEYS / 44)).slice(0, KEYS);

const PROBE = `(() => {
  const keys = (window.__rate = []);
  addEventListener('keydown', () => {
    const key = { start: performance.now() };
    keys.push(key);
    requestAnimationFrame(() => (key.frame = performance.now()));
  }, true);
  addEventListener('input', () => {
    const key = keys.at(-1);
    if (key && key.handled === undefined) queueMicrotask(() => (key.handled = performance.now()));
  });
  return true;
})()`;

const median = (values) => {
  const sorted = values.filter((v) => Number.isFinite(v)).sort((a, b) => a - b);
  return sorted.length ? sorted[Math.floor(sorted.length / 2)] : NaN;
};

async function typeAndRead(app, page, windowId) {
  await page.value(PROBE);
  await app.xdotool('windowfocus', '--sync', windowId);
  await app.xdotool('type', '--delay', '2', TEXT);
  await waitFor(() => page.value(`window.__rate.length >= ${KEYS}`), 'every key taken', KEYS * 1000, 250);
  const keys = await page.value('window.__rate');
  const span = keys.at(-1).start - keys[0].start;
  return {
    rate: ((keys.length - 1) * 1000) / span,
    handling: median(keys.map((k) => k.handled - k.start)),
    toFrame: median(keys.map((k) => k.frame - (k.handled ?? k.start))),
    frameToNext: median(keys.slice(0, -1).map((k, i) => Math.max(0, keys[i + 1].start - k.frame))),
    perFrame: keys.length / new Set(keys.map((k) => k.frame)).size,
  };
}

async function tessel(display, file, view) {
  const { app, page, windowId } = await tesselReadyToType(display, TESSEL, file);
  try {
    if (view === 'source') await sourceCaretAtStart(app, page, windowId);
    return await typeAndRead(app, page, windowId);
  } finally {
    page.close();
    await app.stop();
  }
}

/** Ctrl+/ (View → Source) with a real key, and the source view's caret at the text's start. */
async function sourceCaretAtStart(app, page, windowId) {
  await app.xdotool('key', '--window', windowId, 'ctrl+slash');
  await waitFor(() => page.value(`(() => {
    const content = document.querySelector('.source-paper:not([hidden]) .cm-content');
    const view = content?.cmTile?.root?.view;
    if (!view) return false;
    view.focus();
    view.dispatch({ selection: { anchor: 0 }, scrollIntoView: true });
    return view.hasFocus;
  })()`), 'the source view to take the caret', 120_000);
}

async function bare(display, html) {
  const { app, page, mapped, windowId } = await launchBarePage(display, html);
  try {
    await app.waitIdle(mapped.at, 120_000);
    await bareCaretAtStart(app, page, windowId);
    return await typeAndRead(app, page, windowId);
  } finally {
    page.close();
    await app.stop();
  }
}

const work = mkdtempSync(join(tmpdir(), 'tessel-key-rate-'));
const files = writeCorpus(work, Object.fromEntries(DOCS.map((d) => [d, SIZES[d]])), join(ROOT, 'node_modules'));
const pagesHtml = Object.fromEntries(DOCS.map((doc) => [doc, writeBareHtml(join(work, `${doc}.html`), files[doc])]));

const display = await startDisplay();
const results = {}; // [doc][page] = result[]
const loads = [];
try {
  for (let run = 1; run <= RUNS; run++) {
    for (const doc of DOCS) {
      const pages = [
        ...VIEWS.map((view) => [view === 'source' ? 'Tessel, source view' : 'Tessel', () => tessel(display.display, files[doc], view)]),
        [BARE_NAME, () => bare(display.display, pagesHtml[doc])],
      ];
      for (const [name, measure] of pages) {
        try {
          const result = await measure();
          ((results[doc] ??= {})[name] ??= []).push(result);
          loads.push(loadavg()[0]);
          console.log(`run ${run} ${doc} ${name}: ${result.rate.toFixed(1)} keys/s, handling ${result.handling.toFixed(1)} ms, ` +
            `to frame ${result.toFrame.toFixed(1)} ms, frame → next key ${result.frameToNext.toFixed(1)} ms, ` +
            `${result.perFrame.toFixed(2)} keys per frame, load ${loadavg()[0].toFixed(2)}`);
        } catch (error) {
          console.error(`run ${run} ${doc} ${name}: ${String(error?.message ?? error).split('\n')[0]}`);
        }
      }
    }
  }
} finally {
  await display.stop();
}

console.log(`\nSustained typing, ${KEYS} keys offered at ~500/s, ${RUNS} launches per cell, medians; load average (1 min) ` +
  `${Math.min(...loads).toFixed(2)}–${Math.max(...loads).toFixed(2)}`);
console.log('| Document | Page | keys/s | handling, ms | to frame, ms | frame → next key, ms | keys per frame |');
console.log('|---|---|---:|---:|---:|---:|---:|');
for (const doc of DOCS) {
  for (const [name, list] of Object.entries(results[doc] ?? {})) {
    const m = (field) => median(list.map((r) => r[field]));
    console.log(`| ${doc} | ${name} | ${m('rate').toFixed(1)} | ${m('handling').toFixed(1)} | ${m('toFrame').toFixed(1)} | ` +
      `${m('frameToNext').toFixed(1)} | ${m('perFrame').toFixed(2)} |`);
  }
}
