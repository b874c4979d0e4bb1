// What the app's processes do after a click puts the caret in the 1 MB document: the share of a
// core each process uses, second by second, once the opened document has gone idle. Variants
// (VARIANTS, comma-separated), one launch each: "click" as it is; "spelling-off" with the
// editor's spellcheck attribute off before the click; "no-click" waiting the same time without
// a click; "no-blink" with GTK's caret blinking off in the home's settings, then the click.
// `node bench/caret-settle.mjs`; TESSEL picks the build, SETTLE_S the seconds watched.
import { join, resolve } from 'node:path';
import { mkdirSync, mkdtempSync, readFileSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { writeCorpus } from './lib/corpus.mjs';
import { startDisplay } from '../e2e/harness/desktop-processes.mjs';
import { freshHome } from './lib/launch.mjs';
import { treePids } from './lib/proc.mjs';
import { launchTessel, pages, readyMarks } from './lib/tessel.mjs';

const ROOT = resolve(import.meta.dirname, '..');
const TESSEL = process.env.TESSEL ?? join(ROOT, 'build/tessel');
const SETTLE_S = Number(process.env.SETTLE_S ?? 30);
const VARIANTS = (process.env.VARIANTS ?? 'click,spelling-off,no-click').split(',');
const sleep = (ms) => new Promise((done) => setTimeout(done, ms));

function cpuSeconds(pid) {
  try {
    const text = readFileSync(`/proc/${pid}/stat`, 'utf8');
    const fields = text.slice(text.lastIndexOf(')') + 2).split(' ');
    return (Number(fields[11]) + Number(fields[12])) / 100;
  } catch {
    return 0;
  }
}

function comm(pid) {
  try {
    return readFileSync(`/proc/${pid}/comm`, 'utf8').trim();
  } catch {
    return '?';
  }
}

const work = mkdtempSync(join(tmpdir(), 'tessel-settle-'));
const files = writeCorpus(work, { '1MB': 1_000_000 }, join(ROOT, 'node_modules'));
const display = await startDisplay();
try {
  for (const variant of VARIANTS) {
    const home = freshHome();
    mkdirSync(join(home, '.local/share/com.tessel.app'), { recursive: true });
    writeFileSync(join(home, '.local/share/com.tessel.app/.welcomed'), '1');
    if (variant === 'no-blink') {
      mkdirSync(join(home, '.config/gtk-4.0'), { recursive: true });
      writeFileSync(join(home, '.config/gtk-4.0/settings.ini'), '[Settings]\ngtk-cursor-blink=false\n');
    }
    const app = await launchTessel(display.display, TESSEL, [files['1MB']], home);
    try {
      const { ids } = await app.waitMapped();
      const m = await readyMarks(app, true);
      const [page] = await pages(app);
      // Settled once the tree used under a tenth of a core (time on a core only: on a loaded
      // machine the time waiting for one never ends) for two seconds running, or after two minutes.
      const calm = [];
      for (let waited = 0, quiet = 0; quiet < 2 && waited < 120; waited += 1) {
        const pidsNow = treePids(app.pid);
        const start = pidsNow.reduce((sum, pid) => sum + cpuSeconds(pid), 0);
        await sleep(1000);
        const used = pidsNow.reduce((sum, pid) => sum + cpuSeconds(pid), 0) - start;
        calm.push(Math.round(used * 100));
        quiet = used < 0.1 ? quiet + 1 : 0;
      }
      if (variant === 'spelling-off') await page.value(`document.querySelector('.ProseMirror').setAttribute('spellcheck', 'false')`);
      const pids = treePids(app.pid);
      const before = new Map(pids.map((pid) => [pid, cpuSeconds(pid)]));
      if (variant !== 'no-click') {
        await app.xdotool('windowfocus', '--sync', ids[0]);
        await app.xdotool('mousemove', '--window', ids[0], '500', '400', 'click', '1');
      }
      const rows = [];
      let last = before;
      for (let second = 1; second <= SETTLE_S; second += 1) {
        await sleep(1000);
        const nowCpu = new Map(pids.map((pid) => [pid, cpuSeconds(pid)]));
        const shares = {};
        for (const pid of pids) {
          const used = nowCpu.get(pid) - (last.get(pid) ?? 0);
          if (used > 0.005) shares[`${comm(pid)}:${pid}`] = Math.round(used * 100);
        }
        rows.push({ second, ...shares });
        last = nowCpu;
      }
      const caret = await page.value(`(() => { const s = document.querySelector('.ProseMirror').editor.state.selection; return s.from + ' of ' + s.$from.doc.content.size; })()`);
      page.close();
      const total = Object.fromEntries(pids.map((pid) => [`${comm(pid)}:${pid}`, Number((last.get(pid) - before.get(pid)).toFixed(2))]));
      console.log(JSON.stringify({ variant, caret, shownAfterS: ((m.shown - app.started) / 1000).toFixed(1), beforePercentPerSecond: calm, load: readFileSync('/proc/loadavg', 'utf8').trim(), cpuSecondsOverWatch: total, percentOfACorePerSecond: rows }));
    } finally {
      await app.stop();
    }
  }
} finally {
  await display.stop();
}
