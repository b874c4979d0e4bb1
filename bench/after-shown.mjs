// What runs after the document is shown: second by second from the page's "tessel:document-shown"
// mark, the engine's own records of the page's work (WebKit's inspector timeline: style
// recalculations, layouts, paints, timers fired, animation frames, script run, in ms and counts),
// the editor's transactions, and each process's time on a core. Counts, not wall time, so a
// loaded machine changes them little. `node bench/after-shown.mjs`; TESSEL picks the build,
// FROM=first from the first-screen mark, DOC ("1MB") the document (100KB, 1MB, 5MB, or "empty" for an empty window from its ready mark), SECONDS (12) how long, RUNS (1) the launches.
import { execFile } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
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
// 16MB: 16 MiB; 64MB: the largest file Tessel opens (64 MiB).
const SIZES = { '100KB': 100_000, '1MB': 1_000_000, '5MB': 5_000_000, '16MB': 16 * 2 ** 20, '64MB': 64 * 2 ** 20 };
const SHOWN_WITHIN = Number(process.env.SHOWN_WITHIN_S ?? 300) * 1000;
const DOC = process.env.DOC ?? '1MB';
const SECONDS = Number(process.env.SECONDS ?? 12);
const RUNS = Number(process.env.RUNS ?? 1);
// FROM=first counts from the "tessel:first-screen" mark instead: the rest of the document arriving.
const FROM = process.env.FROM ?? 'shown';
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
  const app = await launchTessel(display, TESSEL, file ? [file] : [], welcomedHome());
  const seconds = []; // per second after shown: { counts, ms, cpu, transactions }
  try {
    const { ids } = await app.waitMapped();
    const [page] = await pages(app, 1, 120_000);
    // Recording starts as soon as the page can be reached, so nothing right after the mark is missed.
    const records = []; // [our clock ms, kind, ms, top]
    // WebKit's records here carry no times (its timeline clock is not running for a protocol
    // client), so each is placed when it arrives: records are sent as soon as they are complete.
    page.on('Timeline.eventRecorded', ({ record }) => {
      const arrived = now();
      const visit = (r, top) => {
        const kind = r.type in KINDS ? KINDS[r.type] : 'other';
        if (kind) records.push([arrived, kind, top ? r : null]);
        for (const child of r.children ?? []) visit(child, false);
      };
      visit(record, true);
    });
    await page.send('Timeline.enable', {}).catch(() => {});
    await page.send('Timeline.setInstruments', { instruments: ['Timeline'] }).catch(() => {});
    await page.send('Timeline.start', {});
    // PROFILE=1: JavaScript samples too, their frames tallied after the mark (by the sample's
    // time when WebKit gives one, else every sample from the launch on).
    let profile = null;
    // WebKit's samples carry no times here either: the profile is begun again once the mark is
    // seen, so it holds what ran after it (less the moments the mark took to read).
    const completed = [];
    page.on('ScriptProfiler.trackingComplete', (params) => completed.push(params));
    if (process.env.PROFILE) await page.send('ScriptProfiler.startTracking', { includeSamples: true });
    const cpu = [];
    const sampler = setInterval(() => cpu.push([now(), cpuByProcess(app.pid)]), 250);
    cpu.push([now(), cpuByProcess(app.pid)]);
    const shown = await waitFor(async () => {
      const m = await marks(page);
      if (!file) return m.ready ?? undefined;
      if (FROM === 'first') return m.firstScreen ?? (m.shown != null && m.blocks > 1 ? m.shown : undefined);
      return m.shown != null && m.blocks > 1 ? m.shown : undefined;
    }, 'the document shown', SHOWN_WITHIN, 50);
    if (process.env.PROFILE) {
      await page.send('ScriptProfiler.stopTracking', {});
      await page.send('ScriptProfiler.startTracking', { includeSamples: true });
    }
    // TYPE=1 (with FROM=first): a word typed on the first screen while the rest arrives, looked
    // for at the document's start once it is all in.
    let typedAt = null;
    if (process.env.TYPE && FROM === 'first') {
      await app.xdotool('windowfocus', '--sync', ids[0]);
      await app.xdotool('type', '--delay', '60', 'Early ');
      typedAt = now() - shown;
    }
    const profiledFrom = now() - shown;
    // PERF=1: where each process's time on a core goes after the mark, by library (perf's
    // software clock; no hardware counters in this machine's VM).
    const perfFile = join(work, 'perf.data');
    const perf = process.env.PERF
      ? new Promise((done) => execFile('perf', ['record', '-e', 'cpu-clock', '-F', '499', '-o', perfFile, '-p', treePids(app.pid).join(','), '--', 'sleep', String(SECONDS)], () => done()))
      : null;
    const pageAhead = await pageClockOffset(page);
    await page.value(`(() => {
      const dom = document.querySelector('.ProseMirror');
      window.__transactions = [];
      dom.editor.on('transaction', () => window.__transactions.push(performance.timeOrigin + performance.now()));
      return true;
    })()`);
    const started = now();
    while (now() - shown < (SECONDS + 1) * 1000) await sleep(100);
    clearInterval(sampler);
    if (perf) {
      await perf;
      const report = await new Promise((done) => execFile('perf', ['report', '-i', perfFile, '--sort', 'comm,dso', '--stdio', '--no-children'], { maxBuffer: 1 << 24 }, (e, out) => done(out ?? '')));
      console.log(`perf from +${(profiledFrom / 1000).toFixed(2)} s after the mark, by process and library:\n` +
        report.split('\n').filter((l) => /^\s+\d/.test(l)).slice(0, 25).join('\n'));
    }
    await page.send('Timeline.stop', {}).catch(() => {});
    if (process.env.PROFILE) {
      await page.send('ScriptProfiler.stopTracking', {});
      await waitFor(() => completed.length >= 2 || undefined, 'the profile', 30_000, 100).catch(() => {});
      // PROFILE=load: the profile up to the mark instead (the opening itself).
      profile = completed[process.env.PROFILE === 'load' ? 0 : 1] ?? null;
    }
    const bucket = (t) => Math.floor((t - shown) / 1000);
    const slot = (i) => (seconds[i] ??= { counts: {}, transactions: 0 });
    for (const [t, kind, top] of records) {
      const at = bucket(t);
      if (at < 0) continue;
      // DETAIL=1: what each top-level record after the mark was, with the script it called.
      if (process.env.DETAIL && top) {
        const calls = [];
        const find = (r) => {
          if (r.type === 'FunctionCall' || r.type === 'EventDispatch' || r.type === 'TimerFire') calls.push(`${r.type}:${JSON.stringify(r.data).slice(0, 120)}`);
          for (const c of r.children ?? []) find(c);
        };
        find(top);
        console.log(`+${((t - shown) / 1000).toFixed(2)} s ${top.type} ${calls.slice(0, 6).join(' ')}`);
      }
      const s = slot(at);
      s.counts[kind] = (s.counts[kind] ?? 0) + 1;
    }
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
    if (typedAt != null) {
      await waitFor(async () => ((await marks(page)).shown != null ? true : undefined), 'the whole document', SHOWN_WITHIN, 500);
      const start = await page.value(`document.querySelector('.ProseMirror').editor.state.doc.textBetween(0, 300, ' ')`, 120_000);
      console.log(`typed "Early " at +${(typedAt / 1000).toFixed(2)} s after the first screen; the document starts: ${JSON.stringify(start.slice(0, 60))}`);
    }
    const final = await marks(page);
    if (final.firstScreen != null && final.shown != null) console.log(`launch → first screen ${((final.firstScreen - app.started) / 1000).toFixed(2)} s; first screen → whole document in: ${(final.shown - final.firstScreen).toFixed(0)} ms; ${final.blocks} elements in the editor`);
    else if (final.firstScreen != null) console.log(`launch → first screen ${((final.firstScreen - app.started) / 1000).toFixed(2)} s; ${final.blocks} elements in the editor ${SECONDS} s later, the whole not yet in`);
    page.close();
    if (profile) {
      const traces = profile.samples?.stackTraces ?? [];
      const tally = (pick) => {
        const counts = new Map();
        for (const trace of traces) {
          for (const key of pick(trace.stackFrames ?? [])) counts.set(key, (counts.get(key) ?? 0) + 1);
        }
        return [...counts].sort((a, b) => b[1] - a[1]).slice(0, 25);
      };
      const name = (f) => `${f.name || '(anonymous)'} ${String(f.url).replace(/.*\//, '')}:${f.line}:${f.column}`;
      const under = (fn) => traces.filter((t) => (t.stackFrames ?? []).some(fn)).length;
      console.log(`${traces.length} samples from +${(profiledFrom / 1000).toFixed(2)} s after the mark; ` +
        `${under((f) => f.name === 'setProps')} under a view's setProps, ${under((f) => f.name === 'getBoundingClientRect')} in getBoundingClientRect, ` +
        `${under((f) => f.name === 'dispatchTransaction')} under dispatchTransaction`);
      console.log('self:', tally((frames) => (frames[0] ? [name(frames[0])] : [])));
      console.log('total:', tally((frames) => [...new Set(frames.map(name))]));
      // CALLERS=name: the chains (five frames up) that led to frames of that name.
      if (process.env.CALLERS) {
        console.log(`callers of ${process.env.CALLERS}:`, tally((frames) => {
          const at = frames.findIndex((f) => f.name === process.env.CALLERS);
          return at < 0 ? [] : [frames.slice(at + 1, at + 7).map(name).join(' < ')];
        }).slice(0, 12));
      }
    }
    return { seconds: Array.from({ length: SECONDS + 1 }, (_, i) => seconds[i]), installedAfter: started - shown };
  } finally {
    await app.stop();
  }
}

const work = mkdtempSync(join(tmpdir(), 'tessel-after-shown-'));
// DOC=empty: an empty window, from its "tessel:editor-ready" mark.
const files = DOC === 'empty' ? { empty: null } : writeCorpus(work, { [DOC]: SIZES[DOC] }, join(ROOT, 'node_modules'));
const display = await startDisplay();
try {
  for (let run = 1; run <= RUNS; run++) {
    const { seconds, installedAfter } = await once(display.display, files[DOC]);
    console.log(`\n${DOC}, run ${run}: seconds after "${DOC === 'empty' ? 'tessel:editor-ready' : FROM === 'first' ? 'tessel:first-screen' : 'tessel:document-shown'}" (transactions counted from +${(installedAfter / 1000).toFixed(2)} s), load ${loadavg().map((l) => l.toFixed(1)).join(' ')}`);
    console.log(`| s | UI, % core | web, % core | transactions | ${COLUMNS.join(' | ')} |`);
    console.log(`|---:|---:|---:|---:|${COLUMNS.map(() => '---:').join('|')}|`);
    seconds.forEach((s, i) => {
      const pct = (v) => (v == null ? '–' : (v * 100).toFixed(0));
      const cells = COLUMNS.map((c) => s?.counts[c] ?? 0);
      console.log(`| ${i} | ${pct(s?.cpu?.ui)} | ${pct(s?.cpu?.web)} | ${s?.transactions ?? 0} | ${cells.join(' | ')} |`);
    });
  }
} finally {
  await display.stop();
  rmSync(work, { recursive: true, force: true });
}
