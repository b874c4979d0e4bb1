// Where the memory of Tessel's process tree goes, process by process, once idle: an empty window
// and the 1 MB corpus document. Builds alternate launch by launch, so their figures come from the
// same conditions (with the time from start to the editor ready, or to the document shown):
//   BUILDS="/path/a/build/tessel /path/b/build/tessel" RUNS=2 node bench/memory-by-process.mjs
// A build may carry environment variables to try: "/path/build/tessel+NAME=VALUE+OTHER=VALUE".
// For each process: PSS, its anonymous part (heaps: JavaScript, DOM, layout, malloc) and its file
// part (mapped libraries, fonts); for the larger processes also their largest mappings by PSS.
import { mkdtempSync, readFileSync } from 'node:fs';
import { loadavg, tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { writeCorpus } from './lib/corpus.mjs';
import { startDisplay } from '../e2e/harness/desktop-processes.mjs';
import { freshHome } from './lib/launch.mjs';
import { launchTessel, readyMarks } from './lib/tessel.mjs';
import { treePids } from './lib/proc.mjs';

const ROOT = resolve(import.meta.dirname, '..');
const BUILDS = (process.env.BUILDS ?? join(ROOT, 'build/tessel')).split(/\s+/).filter(Boolean);
const RUNS = Number(process.env.RUNS ?? 2);
const TOP = Number(process.env.TOP ?? 8);
const IDLE_WITHIN_MS = Number(process.env.IDLE_WITHIN_MS ?? 60_000);
const SETTLE_MS = Number(process.env.SETTLE_MS ?? 3000);
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

const work = mkdtempSync(join(tmpdir(), 'tessel-memory-'));
const files = writeCorpus(work, { '1MB': 1_000_000 }, join(ROOT, 'node_modules'));
const display = await startDisplay();
const kib = (text, field) => Number(new RegExp(`^${field}:\\s+(\\d+)`, 'm').exec(text)?.[1] ?? 0);
const mib = (k) => (k / 1024).toFixed(1);

function processes(root) {
  const found = [];
  for (const pid of treePids(root)) {
    try {
      const rollup = readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8');
      const name = readFileSync(`/proc/${pid}/comm`, 'utf8').trim();
      found.push({ pid, name, pss: kib(rollup, 'Pss'), anon: kib(rollup, 'Pss_Anon'), file: kib(rollup, 'Pss_File'), shmem: kib(rollup, 'Pss_Shmem') });
    } catch {
      // gone, or not ours to read
    }
  }
  return found;
}

// PSS by mapping name (anonymous mappings by their label, files by their base name).
function mappings(pid) {
  const sums = new Map();
  let current = '';
  for (const line of readFileSync(`/proc/${pid}/smaps`, 'utf8').split('\n')) {
    const head = /^[0-9a-f]+-[0-9a-f]+ \S+ \S+ \S+ \S+\s*(.*)$/.exec(line);
    if (head) current = head[1].split('/').pop() || '[anonymous]';
    else if (line.startsWith('Pss:')) sums.set(current, (sums.get(current) ?? 0) + kib(line, 'Pss'));
  }
  return [...sums].sort((a, b) => b[1] - a[1]).slice(0, TOP);
}

const rows = [];
try {
  for (let run = 1; run <= RUNS; run++) {
    for (const [label, args] of [['empty', []], ['1MB', [files['1MB']]]]) {
      for (const build of BUILDS) {
        const [executable, ...assignments] = build.split('+');
        const env = Object.fromEntries(assignments.map((a) => [a.slice(0, a.indexOf('=')), a.slice(a.indexOf('=') + 1)]));
        const app = await launchTessel(display.display, executable, args, freshHome(), env);
        try {
          const mapped = await app.waitMapped();
          const m = await readyMarks(app, args.length > 0);
          // On a loaded machine the tree may never look idle; memory is read all the same.
          const after = Math.max(mapped.at, args.length ? m.shown : m.ready);
          const idle = await app.waitIdle(after, IDLE_WITHIN_MS).catch(() => NaN);
          await sleep(SETTLE_MS); // what the program puts off until idle (collections, trims)
          const tree = processes(app.pid);
          rows.push({ run, label, build, tree });
          const since = (at) => ((at - app.started) / 1000).toFixed(2);
          const mark = args.length ? `shown ${since(m.shown)} s` : `ready ${since(m.ready)} s`;
          console.log(`run ${run} ${label} ${build} (load ${loadavg()[0].toFixed(1)}): ${mark}, idle ${Number.isNaN(idle) ? 'never' : `${since(Math.max(idle, after))} s`}`);
          for (const p of tree) console.log(`  ${p.name.padEnd(16)} pss ${mib(p.pss)} anon ${mib(p.anon)} file ${mib(p.file)} shmem ${mib(p.shmem)}`);
          console.log(`  total pss ${mib(tree.reduce((s, p) => s + p.pss, 0))}`);
          for (const p of tree.filter((p) => p.pss > 10 * 1024)) {
            console.log(`  ${p.name}, largest: ${mappings(p.pid).map(([n, k]) => `${n} ${mib(k)}`).join(', ')}`);
          }
        } finally {
          await app.stop();
        }
      }
    }
  }
} finally {
  await display.stop();
}
process.exit(0);
