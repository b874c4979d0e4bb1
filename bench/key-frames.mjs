// Where a slow key's time goes: key → window pixels (XTEST in, DAMAGE out) beside the page's own
// clock for the same press (keydown → the key's events handled → the next frame's callbacks → a
// message handled after that frame painted), and what the engine recorded for it (WebKit's
// inspector timeline: style recalculations, layouts, paints, timers, our script calls), for
// Tessel and the bare page alike. The slow presses (over SLOW ms, 100) are listed one by one.
// `node bench/key-frames.mjs`; TESSEL picks the build, KEY_DOCS ("10KB") the documents, PRESSES (40).
import { mkdtempSync, rmSync } from 'node:fs';
import { loadavg, tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { startDisplay } from '../e2e/harness/desktop-processes.mjs';
import { writeCorpus } from './lib/corpus.mjs';
import { keyToPixels } from './lib/key-to-pixels.mjs';
import { bareCaretAtStart, BARE_NAME, launchBarePage, writeBareHtml } from './lib/bare-page.mjs';
import { tesselReadyToType } from './lib/tessel.mjs';
import { now } from './lib/launch.mjs';

const ROOT = resolve(import.meta.dirname, '..');
const TESSEL = process.env.TESSEL ?? join(ROOT, 'build/tessel');
const SIZES = { '10KB': 10_000, '100KB': 100_000, '1MB': 1_000_000 };
const DOCS = (process.env.KEY_DOCS ?? '10KB').split(/[\s,]+/).filter(Boolean);
const PRESSES = Number(process.env.PRESSES ?? 40);
const SLOW = Number(process.env.SLOW ?? 100);

// Per keydown on the page's clock: handled (after the input event's listeners), frame (the next
// animation frame's callbacks), painted (a message handled after that frame).
const PROBE = `(() => {
  const keys = (window.__keys = []);
  addEventListener('keydown', (event) => {
    const key = { start: event.timeStamp > 0 && event.timeStamp <= performance.now() ? event.timeStamp : performance.now() };
    keys.push(key);
    requestAnimationFrame(() => {
      key.frame = performance.now();
      const channel = new MessageChannel();
      channel.port1.onmessage = () => (key.painted = performance.now());
      channel.port2.postMessage(0);
    });
  }, true);
  addEventListener('input', () => {
    const key = keys.at(-1);
    if (key && key.handled === undefined) queueMicrotask(() => (key.handled = performance.now()));
  });
  return true;
})()`;

const KINDS = { RecalculateStyles: 'style', Layout: 'layout', Paint: 'paint', TimerFire: 'timer', FireAnimationFrame: 'rAF', FunctionCall: 'call', EventDispatch: 'event', ObserverCallback: 'observer' };

// Records arrive without times (see after-shown.mjs); each is placed when it arrives.
function recordTimeline(page) {
  const records = [];
  page.on('Timeline.eventRecorded', ({ record }) => {
    const arrived = now();
    const counts = {};
    const visit = (r) => {
      const kind = KINDS[r.type];
      if (kind) counts[kind] = (counts[kind] ?? 0) + 1;
      for (const child of r.children ?? []) visit(child);
    };
    visit(record);
    records.push({ arrived, counts });
  });
  return records;
}

async function measure(display, subject, launched) {
  const { app, page, windowId } = launched;
  await page.value(PROBE);
  const records = recordTimeline(page);
  await page.send('Timeline.enable', {}).catch(() => {});
  await page.send('Timeline.setInstruments', { instruments: ['Timeline'] }).catch(() => {});
  await page.send('Timeline.start', {});
  // PROFILE=1: JavaScript samples over the presses, tallied by function (self and total).
  const profiles = [];
  page.on('ScriptProfiler.trackingComplete', (params) => profiles.push(params));
  if (process.env.PROFILE) await page.send('ScriptProfiler.startTracking', { includeSamples: true });
  const began = now();
  const { latencies } = await keyToPixels(display, windowId, PRESSES);
  const ended = now();
  await page.send('Timeline.stop', {}).catch(() => {});
  if (process.env.PROFILE) {
    await page.send('ScriptProfiler.stopTracking', {});
    for (let waited = 0; profiles.length === 0 && waited < 100; waited++) await new Promise((done) => setTimeout(done, 100));
    const traces = profiles[0]?.samples?.stackTraces ?? [];
    const name = (f) => `${f.name || '(anonymous)'} ${String(f.url).replace(/.*\//, '')}:${f.line}:${f.column}`;
    const tally = (pick) => {
      const counts = new Map();
      for (const trace of traces) for (const key of pick(trace.stackFrames ?? [])) counts.set(key, (counts.get(key) ?? 0) + 1);
      return [...counts].sort((a, b) => b[1] - a[1]).slice(0, 30).map(([k, v]) => `  ${v} ${k}`).join('\n');
    };
    console.log(`${subject}: ${traces.length} JavaScript samples over the presses\nself:\n${tally((fs) => (fs[0] ? [name(fs[0])] : []))}` +
      `\ntotal:\n${tally((fs) => [...new Set(fs.map(name))])}`);
  }
  const keys = await page.value('window.__keys');
  const span = (ended - began) / 1000;
  const totals = {};
  for (const r of records) for (const [k, v] of Object.entries(r.counts)) totals[k] = (totals[k] ?? 0) + v;
  const sorted = [...latencies].sort((a, b) => a - b);
  const p = (q) => sorted[Math.min(sorted.length - 1, Math.floor((sorted.length * q) / 100))];
  console.log(`\n${subject}: ${latencies.length} presses answered of ${PRESSES}, key → pixels p50 ${p(50).toFixed(1)} p90 ${p(90).toFixed(1)} max ${sorted.at(-1).toFixed(1)} ms; ` +
    `engine records over the ${span.toFixed(1)} s: ${Object.entries(totals).map(([k, v]) => `${k} ${v}`).join(', ')}; load ${loadavg()[0].toFixed(1)}`);
  console.log('| press | key → pixels | keydown → handled | → next frame | → painted | page total |');
  console.log('|---:|---:|---:|---:|---:|---:|');
  const f = (v) => (Number.isFinite(v) ? v.toFixed(1) : '–');
  keys.forEach((k, i) => {
    const pixels = latencies[i];
    const pageTotal = k.painted - k.start;
    if (pixels >= SLOW || pageTotal >= SLOW || process.env.ALL)
      console.log(`| ${i + 1} | ${f(pixels)} | ${f(k.handled - k.start)} | ${f(k.frame - (k.handled ?? k.start))} | ${f(k.painted - k.frame)} | ${f(pageTotal)} |`);
  });
  const pageTotals = keys.map((k) => k.painted - k.start).filter(Number.isFinite).sort((a, b) => a - b);
  console.log(`page keydown → painted: p50 ${f(pageTotals[pageTotals.length >> 1])}, max ${f(pageTotals.at(-1))} ms; ` +
    `key → pixels beyond the page's painted (median of key → pixels − page total): ${f(median(keys.map((k, i) => latencies[i] - (k.painted - k.start))))} ms`);
}

const median = (values) => {
  const s = values.filter(Number.isFinite).sort((a, b) => a - b);
  return s[s.length >> 1];
};

const work = mkdtempSync(join(tmpdir(), 'tessel-key-frames-'));
const files = writeCorpus(work, Object.fromEntries(DOCS.map((d) => [d, SIZES[d]])), join(ROOT, 'node_modules'));
const display = await startDisplay();
try {
  for (const doc of DOCS) {
    const tessel = await tesselReadyToType(display.display, TESSEL, files[doc]);
    try {
      await measure(display.display, `Tessel, ${doc}`, tessel);
    } finally {
      tessel.page.close();
      await tessel.app.stop();
    }
    const bare = await launchBarePage(display.display, writeBareHtml(join(work, `${doc}.html`), files[doc]));
    try {
      await bare.app.waitIdle(bare.mapped.at, 120_000);
      await bareCaretAtStart(bare.app, bare.page, bare.windowId);
      await measure(display.display, `${BARE_NAME}, ${doc}`, bare);
    } finally {
      bare.page.close();
      await bare.app.stop();
    }
  }
} finally {
  await display.stop();
  rmSync(work, { recursive: true, force: true });
}
