// What runs after the document is shown: second by second from the page's "tessel:document-shown"
// mark, the engine's own records of the page's work (WebKit's inspector timeline: style
// recalculations, layouts, paints, timers fired, animation frames, script run, in ms and counts),
// the editor's transactions, and each process's time on a core. Counts, not wall time, so a
// loaded machine changes them little. `node bench/after-shown.mjs`; TESSEL picks the build,
// DOC ("1MB") the document (100KB, 1MB or 5MB), SECONDS (12) how long, RUNS (1) the launches.
import { mkdtempSync, readFileSync } from 'node:fs';
import { loadavg, tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { startDisplay } from '../e2e/harness/desktop-processes.mjs';
import { writeCorpus } from './lib/corpus.mjs';
import { treePids } from './lib/proc.mjs';
import { launchTessel, marks, pageClockOffset, pages, welcomedHome } from './lib/tessel.mjs';
import { now } from './lib/launch.mjs';
import { waitFor } from '../e2e/harness/wait-for.mjs';

const ROOT = resolve(import.meta.dirname, '..');
const TESSEL = process.env.TESSEL ?? join(ROOT, 'build/tessel');
const SIZES = { '100KB': 100_000, '1MB': 1_000_000, '5MB': 5_000_000 };
const DOC = process.env.DOC ?? '1MB';
const SECONDS = Number(process.env.SECONDS ?? 12);
const RUNS = Number(process.env.RUNS ?? 1);
const sleep = (ms) => new Promise((done) => setTimeout(done, ms));

// Time on a core (not waiting for one) of each process of the tree, in seconds, by its name.
function cpuByProcess(root) {
  const out = {};
  for (const pid of treePids(root)) {
    let name;
    try {
      name = readFileSync(`/proc/${pid}/comm`, 'utf8').trim();
    } catch {
      continue;
    }
    if (name === 'bwrap' || name === 'xdg-dbus-proxy') continue;
    const key = name.startsWith('WebKitWebProces') ? 'web' : name.startsWith('WebKitNetworkPr') ? 'network' : name === 'tessel' ? 'ui' : name;
    try {
      const [cpu] = readFileSync(`/proc/${pid}/schedstat`, 'utf8').split(' ').map(Number);
      out[key] = (out[key] ?? 0) + cpu / 1e9;
    } catch {
      // ended meanwhile
    }
  }
  return out;
}

// Timeline record types folded into the columns shown.
const KINDS = {
  RecalculateStyles: 'style',
  Layout: 'layout',
  Paint: 'paint',
  Composite: 'paint',
  RenderingFrame: 'frame',
  TimerFire: 'timer',
  FireAnimationFrame: 'rAF',
  EventDispatch: 'event',
  EvaluateScript: 'script',
  FunctionCall: 'call',
  ObserverCallback: 'observer',
  ProbeSample: null,
  ConsoleProfile: null,
};
const COLUMNS = ['style', 'layout', 'paint', 'timer', 'rAF', 'event', 'observer', 'call', 'script', 'other'];

async function once(display, file) {
  const app = await launchTessel(display, TESSEL, [file], welcomedHome());
  const seconds = []; // per second after shown: { counts, ms, cpu, transactions }
  try {
    await app.waitMapped();
    const [page] = await pages(app, 1, 120_000);
    // Poll the mark tightly: the work of interest starts right after it.
    const shown = await waitFor(async () => {
      const m = await marks(page);
      return m.shown != null && m.blocks > 1 ? m.shown : undefined;
    }, 'the document shown', 300_000, 50);
    const bucket = (t) => Math.floor((t - shown) / 1000);
    const slot = (i) => (seconds[i] ??= { counts: {}, ms: {}, transactions: 0 });
    // The timeline's clock: seconds from the recording's start, tied to ours around Timeline.start.
    let zero = null;
    let recordingStart = 0;
    page.on('Timeline.recordingStarted', (params) => (recordingStart = params?.startTime ?? 0));
    page.on('Timeline.eventRecorded', ({ record }) => {
      if (zero == null) return;
      const visit = (r, top) => {
        const kind = r.type in KINDS ? KINDS[r.type] : 'other';
        if (kind) {
          const s = slot(bucket(zero + (r.startTime - recordingStart) * 1000));
          s.counts[kind] = (s.counts[kind] ?? 0) + 1;
          if (top || kind === 'style' || kind === 'layout' || kind === 'paint') s.ms[kind] = (s.ms[kind] ?? 0) + ((r.endTime ?? r.startTime) - r.startTime) * 1000;
        }
        for (const child of r.children ?? []) visit(child, false);
      };
      visit(record, true);
    });
    await page.send('Timeline.setInstruments', { instruments: ['Timeline'] }).catch(() => {});
    const before = now();
    await page.send('Timeline.start', {});
    zero = (before + now()) / 2;
    const pageAhead = await pageClockOffset(page);
    await page.value(`(() => {
      const dom = document.querySelector('.ProseMirror');
      window.__transactions = [];
      dom.editor.on('transaction', () => window.__transactions.push(performance.timeOrigin + performance.now()));
      return true;
    })()`);
    const cpu = [];
    const started = now();
    for (let i = 0; now() - shown < (SECONDS + 1) * 1000; i++) {
      cpu.push([now(), cpuByProcess(app.pid)]);
      await sleep(Math.max(0, started + (i + 1) * 250 - now()));
    }
    await page.send('Timeline.stop', {}).catch(() => {});
    const transactions = await page.value('window.__transactions');
    for (const t of transactions) slot(bucket(t - pageAhead)).transactions++;
    // CPU per second after shown, by process, from the samples that bracket each second.
    for (let s = 0; s <= SECONDS; s++) {
      const at = (t) => cpu.reduce((best, c) => (Math.abs(c[0] - t) < Math.abs(best[0] - t) ? c : best));
      const [a, b] = [at(shown + s * 1000), at(shown + (s + 1) * 1000)];
      const per = {};
      for (const key of new Set([...Object.keys(a[1]), ...Object.keys(b[1])])) per[key] = ((b[1][key] ?? 0) - (a[1][key] ?? 0)) / ((b[0] - a[0]) / 1000);
      slot(s).cpu = per;
    }
    page.close();
    return { seconds: seconds.slice(0, SECONDS + 1), installedAfter: started - shown };
  } finally {
    await app.stop();
  }
}

const work = mkdtempSync(join(tmpdir(), 'tessel-after-shown-'));
const files = writeCorpus(work, { [DOC]: SIZES[DOC] }, join(ROOT, 'node_modules'));
const display = await startDisplay();
try {
  for (let run = 1; run <= RUNS; run++) {
    const { seconds, installedAfter } = await once(display.display, files[DOC]);
    console.log(`\n${DOC}, run ${run}: seconds after "tessel:document-shown" (watching from +${(installedAfter / 1000).toFixed(2)} s), load ${loadavg().map((l) => l.toFixed(1)).join(' ')}`);
    console.log(`| s | UI, % core | web, % core | transactions | ${COLUMNS.map((c) => `${c} n / ms`).join(' | ')} |`);
    console.log(`|---:|---:|---:|---:|${COLUMNS.map(() => '---:').join('|')}|`);
    seconds.forEach((s, i) => {
      const pct = (v) => (v == null ? '–' : (v * 100).toFixed(0));
      const cells = COLUMNS.map((c) => (s?.counts[c] ? `${s.counts[c]} / ${(s.ms[c] ?? 0).toFixed(0)}` : '0'));
      console.log(`| ${i} | ${pct(s?.cpu?.ui)} | ${pct(s?.cpu?.web)} | ${s?.transactions ?? 0} | ${cells.join(' | ')} |`);
    });
  }
} finally {
  await display.stop();
}
