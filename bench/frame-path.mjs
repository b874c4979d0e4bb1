// Key press → window pixels changed (bench/tools/key-to-pixels, XTEST in, DAMAGE out) for Tessel
// under each setting that changes how a frame reaches the screen: GTK's renderer and WebKit's
// compositing. Settings alternate launch by launch within each run, so a noisy machine weighs on
// each alike. `node bench/frame-path.mjs` after bench/run (or `cc … bench/tools/key-to-pixels.c`)
// built build/key-to-pixels; TESSEL picks the build (TESSEL_BASE adds an earlier one), RUNS (2)
// the launches per setting and size, KEY_DOCS ("10KB 100KB") the documents, VARIANTS
// (names separated by ";") the settings.
import { mkdtempSync } from 'node:fs';
import { loadavg, tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { PINNED_RENDERING, startDisplay } from '../e2e/harness/desktop-processes.mjs';
import { writeCorpus } from './lib/corpus.mjs';
import { keyToPixels } from './lib/key-to-pixels.mjs';
import { tesselReadyToType } from './lib/tessel.mjs';

const ROOT = resolve(import.meta.dirname, '..');
const TESSEL = process.env.TESSEL ?? join(ROOT, 'build/tessel');
const RUNS = Number(process.env.RUNS ?? 2);
const PRESSES = Number(process.env.KEY_PRESSES ?? 40);
const SIZES = { '10KB': 10_000, '100KB': 100_000 };
const DOCS = (process.env.KEY_DOCS ?? Object.keys(SIZES).join(' ')).split(/[\s,]+/).filter(Boolean);

// Every setting starts from what a user's session gives (nothing set; an undefined value leaves a
// variable out) and changes only how frames reach the window, so that is all that differs.
// Tessel itself asks WebKit not to composite where there is no GPU; WEBKIT_FORCE_COMPOSITING_MODE
// overrides that to measure compositing.
const SHIPPING = Object.fromEntries(Object.keys(PINNED_RENDERING).map((key) => [key, undefined]));
const composited = { WEBKIT_FORCE_COMPOSITING_MODE: '1' };
const ALL_VARIANTS = {
  'shipping (nothing set)': SHIPPING,
  'cairo, no compositing': { ...SHIPPING, GSK_RENDERER: 'cairo', WEBKIT_DISABLE_COMPOSITING_MODE: '1' },
  'gl, no compositing': { ...SHIPPING, GSK_RENDERER: 'gl', WEBKIT_DISABLE_COMPOSITING_MODE: '1' },
  'ngl, no compositing': { ...SHIPPING, GSK_RENDERER: 'ngl', WEBKIT_DISABLE_COMPOSITING_MODE: '1' },
  'cairo, compositing': { ...SHIPPING, ...composited, GSK_RENDERER: 'cairo' },
  'gl, compositing': { ...SHIPPING, ...composited, GSK_RENDERER: 'gl' },
  'cairo, compositing, no DMA-BUF': { ...SHIPPING, ...composited, GSK_RENDERER: 'cairo', WEBKIT_DISABLE_DMABUF_RENDERER: '1' },
};
// TESSEL_BASE adds an earlier build with nothing set, to set its own choice beside this build's.
if (process.env.TESSEL_BASE) ALL_VARIANTS['base build, nothing set'] = SHIPPING;
const executable = (variant) => (variant === 'base build, nothing set' ? process.env.TESSEL_BASE : TESSEL);
const VARIANTS = (process.env.VARIANTS?.split(';').map((v) => v.trim()) ?? Object.keys(ALL_VARIANTS)).filter((name) => {
  if (ALL_VARIANTS[name]) return true;
  console.error(`unknown variant ${name}`);
  return false;
});

const percentile = (values, p) => {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.min(sorted.length - 1, Math.floor((sorted.length * p) / 100))];
};

const work = mkdtempSync(join(tmpdir(), 'tessel-frame-path-'));
const files = writeCorpus(work, SIZES, join(ROOT, 'node_modules'));
const display = await startDisplay();
const latencies = {}; // [size][variant] = ms[]
const loads = [];
try {
  for (let run = 1; run <= RUNS; run++) {
    for (const size of DOCS) {
      for (const variant of VARIANTS) {
        let launched;
        try {
          launched = await tesselReadyToType(display.display, executable(variant), files[size], { env: ALL_VARIANTS[variant] });
          launched.page.close();
          const measured = await keyToPixels(display.display, launched.windowId, PRESSES);
          ((latencies[size] ??= {})[variant] ??= []).push(...measured.latencies);
          loads.push(loadavg()[0]);
          const mine = measured.latencies;
          console.log(
            `run ${run} ${size} ${variant}: p50 ${percentile(mine, 50).toFixed(1)} p99 ${percentile(mine, 99).toFixed(1)} ms` +
              `${measured.unanswered ? `, ${measured.unanswered} unanswered` : ''}, load ${loadavg()[0].toFixed(2)}`,
          );
        } catch (error) {
          console.error(`run ${run} ${size} ${variant}: ${String(error?.message ?? error).split('\n')[0]}`);
        } finally {
          await launched?.app.stop();
        }
      }
    }
  }
} finally {
  await display.stop();
}

console.log(
  `\nKey → pixels, ${PRESSES} presses × ${RUNS} launches per cell, p50 / p99 ms; load average (1 min) ` +
    `${Math.min(...loads).toFixed(2)}–${Math.max(...loads).toFixed(2)}`,
);
console.log(`| Setting | ${DOCS.join(' | ')} |`);
console.log(`|---|${DOCS.map(() => '---:').join('|')}|`);
for (const variant of VARIANTS) {
  const cells = DOCS.map((size) => {
    const values = latencies[size]?.[variant];
    return values?.length ? `${percentile(values, 50).toFixed(1)} / ${percentile(values, 99).toFixed(1)}` : 'failed';
  });
  console.log(`| ${variant} | ${cells.join(' | ')} |`);
}
