// Where Tessel's start-up goes: one line per launch from spawn to ready and idle, with the
// host's own steps (G_MESSAGES_DEBUG=Tessel), the page's navigation and resource timing and its
// marks, all in ms since the spawn. Builds alternate launch by launch, so that a noisy machine
// weighs on each alike: BUILDS="base=/path/to/tessel new=build/tessel" RUNS=5
// `node bench/start-timeline.mjs`. EXTRA_ENV="NAME=value …" goes to every launch.
import { mkdirSync, writeFileSync } from 'node:fs';
import { loadavg } from 'node:os';
import { join, resolve } from 'node:path';
import { startDisplay } from '../e2e/harness/desktop-processes.mjs';
import { freshHome, now } from './lib/launch.mjs';
import { launchTessel, pageClockOffset, pages, readyMarks } from './lib/tessel.mjs';

const ROOT = resolve(import.meta.dirname, '..');
const RUNS = Number(process.env.RUNS ?? 5);
const BUILDS = (process.env.BUILDS ?? `new=${join(ROOT, 'build/tessel')}`)
  .split(/\s+/)
  .filter(Boolean)
  .map((entry) => {
    const [name, path] = entry.split('=');
    return { name, path };
  });
const EXTRA_ENV = Object.fromEntries(
  (process.env.EXTRA_ENV ?? '').split(/\s+/).filter(Boolean).map((pair) => pair.split(/=(.*)/s).slice(0, 2)),
);

// The page's steps, moved from its clock onto ours.
async function pageSteps(page) {
  const offset = await pageClockOffset(page);
  const steps = await page.value(`(() => {
    const o = performance.timeOrigin;
    const nav = performance.getEntriesByType('navigation')[0];
    const steps = { navigation: o };
    for (const key of ['fetchStart', 'responseEnd', 'domInteractive', 'domContentLoadedEventEnd', 'loadEventEnd'])
      if (nav && nav[key]) steps[key] = o + nav[key];
    for (const r of performance.getEntriesByType('resource')) {
      const name = r.name.split('/').pop().replace(/-[\\w-]{8}\\./, '.');
      if (/\\.(js|css)$/.test(name)) steps[name + ' loaded'] = o + r.responseEnd;
    }
    for (const m of performance.getEntriesByType('mark')) steps[m.name] = o + m.startTime;
    const paint = performance.getEntriesByType('paint');
    for (const p of paint) steps[p.name] = o + p.startTime;
    return steps;
  })()`);
  for (const key of Object.keys(steps)) steps[key] -= offset;
  return steps;
}

// Host steps: "start-up: <step> at <monotonic µs>" on stderr. Node's performance clock and
// GLib's monotonic clock both count CLOCK_MONOTONIC, so one offset moves them onto ours.
const monotonicToWall = now() - Number(process.hrtime.bigint()) / 1e6;
function hostSteps(stderr) {
  const steps = {};
  for (const match of stderr.matchAll(/start-up: (.+?) at (\d+)/g)) steps[`host: ${match[1]}`] = Number(match[2]) / 1000 + monotonicToWall;
  return steps;
}

const display = await startDisplay();
const rows = [];
try {
  for (let run = 1; run <= RUNS; run++) {
    for (const build of BUILDS) {
      const home = freshHome();
      mkdirSync(join(home, '.local/share/com.tessel.app'), { recursive: true });
      writeFileSync(join(home, '.local/share/com.tessel.app/.welcomed'), '1');
      const app = await launchTessel(display.display, build.path, [], home, EXTRA_ENV);
      try {
        const mapped = await app.waitMapped();
        const m = await readyMarks(app, false);
        const idle = await app.waitIdle(Math.max(mapped.at, m.ready), 60_000);
        const [page] = await pages(app);
        const steps = await pageSteps(page);
        page.close();
        const since = (wall) => wall - app.started;
        const row = { build: build.name, run, mapped: since(mapped.at), idle: since(Math.max(idle, m.ready)) };
        for (const [key, wall] of Object.entries({ ...steps, ...hostSteps(app.stderr) })) row[key] = since(wall);
        rows.push(row);
        console.log(
          `${build.name} ${run}: ` +
            Object.entries(row)
              .filter(([key]) => !['build', 'run'].includes(key))
              .sort((a, b) => a[1] - b[1])
              .map(([key, ms]) => `${key} ${Math.round(ms)}`)
              .join(' · '),
        );
      } finally {
        await app.stop();
      }
    }
  }
} finally {
  await display.stop();
}

// Median per step and build.
const median = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor((sorted.length - 1) / 2)];
};
const keys = [...new Set(rows.flatMap((row) => Object.keys(row)))].filter((key) => !['build', 'run'].includes(key));
const medians = Object.fromEntries(
  BUILDS.map((b) => [b.name, Object.fromEntries(keys.map((key) => [key, median(rows.filter((r) => r.build === b.name && r[key] != null).map((r) => r[key]))]))]),
);
keys.sort((a, b) => (medians[BUILDS[0].name][a] ?? Infinity) - (medians[BUILDS[0].name][b] ?? Infinity));
console.log(`\nMedian ms since spawn, ${RUNS} launches each, load average ${loadavg().map((l) => l.toFixed(2)).join(' ')}`);
console.log(`| Step | ${BUILDS.map((b) => b.name).join(' | ')} |`);
console.log(`|---|${BUILDS.map(() => '---:').join('|')}|`);
for (const key of keys) console.log(`| ${key} | ${BUILDS.map((b) => (medians[b.name][key] == null ? '' : Math.round(medians[b.name][key]))).join(' | ')} |`);
