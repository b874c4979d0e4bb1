// `make bench`: Tessel and the Markdown editors people use now, side by side under one Xvfb,
// in the same run. Prints a table and writes bench/results.md. RUNS (default 5) sets the runs
// per figure; PEERS="ghostwriter retext" narrows the peers.
import { execFileSync } from 'node:child_process';
import { copyFileSync, mkdirSync, mkdtempSync, readFileSync, rmSync, statSync, writeFileSync, existsSync } from 'node:fs';
import { cpus, tmpdir, totalmem } from 'node:os';
import { join, resolve } from 'node:path';
import { MIDDLE_MARKER, writeCorpus } from './lib/corpus.mjs';
import { startDisplay } from '../e2e/harness/desktop-processes.mjs';
import { freshHome, Launched, now } from './lib/launch.mjs';
import { caretAtStart, caretAtWord, caretInLongestText, draftHandOver, keyLatencies, launchTessel, longestGap, longestStall, marks, newPage, pages, pageTargets, readyMarks, saveByKey, typingLatency } from './lib/tessel.mjs';
import { waitFor } from '../e2e/harness/wait-for.mjs';
import { PATHOLOGICAL } from './lib/pathological.mjs';
import { LONG_LINES } from './lib/long-lines.mjs';
import { report } from './lib/report.mjs';
import { keyToPixels } from './lib/key-to-pixels.mjs';
import { bareCaretAtStart, bareCaretAtWord, BARE_NAME, bareText, buildBarePage, launchBarePage, writeBareHtml } from './lib/bare-page.mjs';

const ROOT = resolve(import.meta.dirname, '..');
// TESSEL picks another build, e.g. an earlier one to set beside this one.
const TESSEL = process.env.TESSEL ?? join(ROOT, 'build/tessel');
const RUNS = Number(process.env.RUNS ?? 5);
const PRESSES = Number(process.env.PRESSES ?? 200);
const SIZES = { '100KB': 100_000, '1MB': 1_000_000, '5MB': 5_000_000 };
// Key → pixels also in a short note, where the document's size is not what costs.
const KEY_SIZES = { '10KB': 10_000, ...SIZES };
const KEY_PRESSES = Number(process.env.KEY_PRESSES ?? 40);
const ALL_PEERS = [
  { name: 'ghostwriter', command: 'ghostwriter', package: 'ghostwriter' },
  { name: 'apostrophe', command: 'apostrophe', package: 'apostrophe' },
  { name: 'retext', command: 'retext', package: 'retext' },
  { name: 'formiko', command: 'formiko', package: 'formiko', clickToFocus: true, noFind: true },
  { name: 'gnome-text-editor', command: 'gnome-text-editor', args: ['--standalone'], package: 'gnome-text-editor', plain: true },
];
const wanted = process.env.PEERS?.split(/\s+/).filter(Boolean);
const installed = (command) => {
  try {
    execFileSync('sh', ['-c', `command -v ${command}`], { stdio: 'ignore' });
    return true;
  } catch {
    return false;
  }
};
const peers = ALL_PEERS.filter((p) => (!wanted || wanted.includes(p.name)));
const notes = [];
for (const peer of peers.filter((p) => !installed(p.command))) notes.push(`${peer.name}: not installed (${peer.package} missing), left out.`);
const runnable = peers.filter((p) => installed(p.command));
// The reference every goal is a ratio to: the same engine with the same document and no editor.
// BARE=0 leaves it out.
const withBare = process.env.BARE !== '0';
if (withBare) buildBarePage();

// results[figure][subject] = [values]; failures[figure][subject] = [messages]
const results = {};
const failures = {};
const record = (figure, subject, value) => ((results[figure] ??= {})[subject] ??= []).push(value);
const fail = (figure, subject, error) => {
  const list = ((failures[figure] ??= {})[subject] ??= []);
  list.push(String(error?.message ?? error).split('\n')[0].slice(0, 200));
  console.error(`  ${subject} · ${figure}: ${list.at(-1)}`);
};
const failedTwice = (figure, subject) => (failures[figure]?.[subject]?.length ?? 0) >= 2;
const seconds = (ms) => ms / 1000;
const deadline = process.env.BENCH_DEADLINE ? Date.parse(process.env.BENCH_DEADLINE) : Infinity;
const pastDeadline = () => Date.now() > deadline;

const work = mkdtempSync(join(tmpdir(), 'tessel-bench-'));
const files = writeCorpus(work, KEY_SIZES, join(ROOT, 'node_modules'));
const homes = [];
const home = () => {
  const dir = freshHome();
  homes.push(dir);
  return dir;
};
// A home whose first-run marker exists, so Tessel opens its ordinary empty window.
const welcomedHome = () => {
  const dir = home();
  mkdirSync(join(dir, '.local/share/com.tessel.app'), { recursive: true });
  writeFileSync(join(dir, '.local/share/com.tessel.app/.welcomed'), '1');
  return dir;
};

const display = await startDisplay();
const log = (text) => console.log(`[${new Date().toISOString().slice(11, 19)}] ${text}`);

// One launch of Tessel: mapped, the page's marks, then idle (not before the marks), memory.
async function tesselLaunch(args, idleWithinMs = 120_000) {
  const app = await launchTessel(display.display, TESSEL, args, welcomedHome());
  try {
    const mapped = await app.waitMapped();
    const m = await readyMarks(app, args.length > 0);
    const idle = await app.waitIdle(Math.max(mapped.at, args.length ? m.shown : m.ready), idleWithinMs);
    const memory = app.memory();
    return { app, mapped: mapped.at - app.started, idle: idle - app.started, memory, marks: m, windowId: mapped.ids[0] };
  } catch (error) {
    await app.stop();
    throw error;
  }
}

async function peerLaunch(peer, args) {
  const app = await Launched.start(display.display, peer.command, [...(peer.args ?? []), ...args], { home: home() });
  try {
    const mapped = await app.waitMapped(1, 60_000);
    const idle = await app.waitIdle(mapped.at, 90_000);
    return { mapped: mapped.at - app.started, idle: idle - app.started, memory: app.memory() };
  } finally {
    await app.stop();
  }
}

// The bare page on the HTML of `file` (an empty paragraph when null): window, loaded, idle after
// the load, memory. `body` gets the launch before it stops.
async function bareLaunch(file, body = async () => {}) {
  const html = join(work, `bare-${file ? file.replace(/.*\//, '') : 'empty'}.html`);
  if (!existsSync(html)) writeBareHtml(html, file);
  const r = await launchBarePage(display.display, html, { home: home() });
  try {
    const idle = await r.app.waitIdle(Math.max(r.mapped.at, r.loaded), 120_000);
    const result = { ...r, mappedMs: r.mapped.at - r.app.started, loadedMs: r.loaded - r.app.started, idleMs: idle - r.app.started, memory: r.app.memory() };
    await body(result);
    return result;
  } finally {
    r.page.close();
    await r.app.stop();
  }
}

const sinceStart = (app, wallMs) => (wallMs == null ? null : wallMs - app.started);

async function measure(figure, subject, body) {
  if (failedTwice(figure, subject) || pastDeadline()) return;
  try {
    await body();
  } catch (error) {
    fail(figure, subject, error);
  }
}

// 1 and 5: start-up with an empty window, and memory with one and three windows.
async function startUp(run) {
  log(`start-up, run ${run}/${RUNS}`);
  await measure('start', 'Tessel', async () => {
    const r = await tesselLaunch([]);
    try {
      const ready = sinceStart(r.app, r.marks.ready);
      record('start.mapped', 'Tessel', seconds(r.mapped));
      if (r.marks.loaded) record('start.loaded', 'Tessel', seconds(sinceStart(r.app, r.marks.loaded)));
      if (ready != null) {
        record('start.ready', 'Tessel', seconds(ready));
        record('start.idle', 'Tessel', seconds(Math.max(ready, r.idle)));
      } else {
        fail('start.ready', 'Tessel', 'the page set no tessel:editor-ready mark');
        record('start.idle', 'Tessel', seconds(r.idle));
      }
      record('mem.empty.rss', 'Tessel', r.memory.rss);
      record('mem.empty.pss', 'Tessel', r.memory.pss);
      // Two more windows from the menu's "New", then the whole tree again.
      await r.app.xdotool('windowfocus', '--sync', r.windowId);
      await r.app.xdotool('key', '--clearmodifiers', 'ctrl+n');
      await r.app.waitMapped(2);
      await r.app.xdotool('key', '--clearmodifiers', 'ctrl+n');
      const three = await r.app.waitMapped(3);
      await r.app.waitIdle(three.at, 60_000);
      const memory = r.app.memory();
      record('mem.three.rss', 'Tessel', memory.rss);
      record('mem.three.pss', 'Tessel', memory.pss);
      record('mem.extra.rss', 'Tessel', (memory.rss - r.memory.rss) / 2);
      record('mem.extra.pss', 'Tessel', (memory.pss - r.memory.pss) / 2);
    } finally {
      await r.app.stop();
    }
  });
  if (withBare) {
    await measure('start', BARE_NAME, async () => {
      const r = await bareLaunch(null);
      record('start.mapped', BARE_NAME, seconds(r.mappedMs));
      record('start.loaded', BARE_NAME, seconds(r.loadedMs));
      record('start.idle', BARE_NAME, seconds(Math.max(r.loadedMs, r.idleMs)));
      record('mem.empty.rss', BARE_NAME, r.memory.rss);
      record('mem.empty.pss', BARE_NAME, r.memory.pss);
    });
  }
  for (const peer of runnable) {
    await measure('start', peer.name, async () => {
      const r = await peerLaunch(peer, []);
      record('start.mapped', peer.name, seconds(r.mapped));
      record('start.idle', peer.name, seconds(r.idle));
      record('mem.empty.rss', peer.name, r.memory.rss);
      record('mem.empty.pss', peer.name, r.memory.pss);
    });
  }
}

// 2 and 5: a document given on the command line.
async function opening(run) {
  for (const size of Object.keys(SIZES)) {
    log(`open ${size}, run ${run}/${RUNS}`);
    await measure(`open.${size}`, 'Tessel', async () => {
      const r = await tesselLaunch([files[size]]);
      await r.app.stop();
      const shown = sinceStart(r.app, r.marks.shown);
      record(`open.${size}.mapped`, 'Tessel', seconds(r.mapped));
      if (shown == null || r.marks.blocks < 2) {
        fail(`open.${size}.shown`, 'Tessel', `no tessel:document-shown mark (${r.marks.blocks} blocks in the editor)`);
      } else {
        if (r.marks.firstScreen != null) record(`open.${size}.first`, 'Tessel', seconds(sinceStart(r.app, r.marks.firstScreen)));
        record(`open.${size}.shown`, 'Tessel', seconds(shown));
        record(`open.${size}.idle`, 'Tessel', seconds(Math.max(shown, r.idle)));
      }
      record(`mem.${size}.rss`, 'Tessel', r.memory.rss);
      record(`mem.${size}.pss`, 'Tessel', r.memory.pss);
    });
    if (withBare) {
      await measure(`open.${size}`, BARE_NAME, async () => {
        const r = await bareLaunch(files[size]);
        record(`open.${size}.mapped`, BARE_NAME, seconds(r.mappedMs));
        record(`open.${size}.shown`, BARE_NAME, seconds(r.loadedMs));
        record(`open.${size}.idle`, BARE_NAME, seconds(Math.max(r.loadedMs, r.idleMs)));
        record(`mem.${size}.rss`, BARE_NAME, r.memory.rss);
        record(`mem.${size}.pss`, BARE_NAME, r.memory.pss);
      });
    }
    for (const peer of runnable) {
      await measure(`open.${size}`, peer.name, async () => {
        const r = await peerLaunch(peer, [files[size]]);
        record(`open.${size}.mapped`, peer.name, seconds(r.mapped));
        record(`open.${size}.idle`, peer.name, seconds(r.idle));
        record(`mem.${size}.rss`, peer.name, r.memory.rss);
        record(`mem.${size}.pss`, peer.name, r.memory.pss);
      });
    }
    await measure(`open.${size}`, 'cmark-gfm', async () => {
      if (!installed('cmark-gfm')) throw new Error('not installed');
      const start = now();
      execFileSync('cmark-gfm', ['-e', 'table', '-e', 'strikethrough', '-e', 'autolink', '-e', 'tasklist', files[size]], {
        stdio: ['ignore', 'ignore', 'inherit'],
        maxBuffer: 1 << 30,
      });
      record(`convert.${size}`, 'cmark-gfm', seconds(now() - start));
    });
  }
}

// The 5 MB document must never freeze the window for long.
async function stalling(run) {
  log(`5MB stall, run ${run}/${RUNS}`);
  await measure('stall.5MB', 'Tessel', async () => {
    const app = await launchTessel(display.display, TESSEL, [files['5MB']], welcomedHome());
    try {
      let settled = Infinity;
      const stall = longestStall(app, () => settled).catch((error) => error);
      const mapped = await app.waitMapped();
      settled = await app.waitIdle(mapped.at, 120_000);
      const longest = await stall;
      if (longest instanceof Error) throw longest;
      record('stall.5MB', 'Tessel', seconds(longest));
    } finally {
      await app.stop();
    }
  });
}

// Searching the 5 MB document for a common word through the find bar: until the count
// shows, and the longest gap between painted frames from the key until a second after the
// count (the highlights may be drawn in the frames after it).
const SEARCH = `(() => {
  window.__benchSearch = null;
  document.dispatchEvent(new KeyboardEvent('keydown', { key: 'f', ctrlKey: true, bubbles: true, cancelable: true }));
  requestAnimationFrame(() => {
    const input = document.querySelector('.find-input');
    const setValue = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set;
    let longest = 0;
    let last = performance.now();
    let found = null;
    const counts = [];
    const frame = () => {
      const now = performance.now();
      longest = Math.max(longest, now - last);
      last = now;
      const count = document.querySelector('.find-count')?.textContent ?? '';
      if (counts.at(-1) !== count) counts.push(count);
      if (!found && / of \\d/.test(count)) found = { ms: now - start, count };
      if (found && now - start > found.ms + 1000) {
        const registry = globalThis.CSS?.highlights;
        const painted = document.querySelectorAll('.find-match').length + (registry?.get('find-match')?.size ?? 0) + (registry?.get('find-current')?.size ?? 0);
        window.__benchSearch = { ...found, longest, painted, counts };
      } else requestAnimationFrame(frame);
    };
    const start = performance.now();
    setValue.call(input, 'the');
    input.dispatchEvent(new Event('input', { bubbles: true }));
    requestAnimationFrame(frame);
  });
  return true;
})()`;

async function searching(run) {
  log(`search 5MB, run ${run}/${RUNS}`);
  await measure('search.5MB', 'Tessel', async () => {
    // On a shared machine the 5 MB document may take minutes to settle.
    const r = await tesselLaunch([files['5MB']], 400_000);
    try {
      const [page] = await pages(r.app);
      await page.value(SEARCH);
      const found = await waitFor(() => page.value('window.__benchSearch'), 'the search count', 60_000, 20);
      page.close();
      if (run === 1) notes.push(`Searching the 5MB document for "the": ${found.count}, ${found.painted} highlighted near the view; the count read ${found.counts.map((c) => `"${c}"`).join(' → ')}.`);
      record('search.5MB', 'Tessel', seconds(found.ms));
      record('search.5MB.stall', 'Tessel', seconds(found.longest));
    } finally {
      await r.app.stop();
    }
  });
}

// Each hostile input, at its largest size, opened in a second window of a running Tessel: the
// time until it shows, and the first window's longest gap between answers meanwhile (until the
// new window answers too), which says whether one document can freeze the others.
// A short note first, for what opening any window costs.
const HOSTILE = [
  { name: 'a short note, for comparison', key: 'hostile.note', kb: 0.03, make: () => '# Note\n\nA few words, *some* of them **strong**.\n' },
  ...PATHOLOGICAL.map((input, i) => ({ ...input, key: `hostile.${i}`, kb: input.sizes.at(-1) })),
];

async function hostile(run) {
  for (const input of HOSTILE) {
    log(`hostile ${input.name} ${input.kb} kB beside a window, run ${run}/${RUNS}`);
    await measure(input.key, 'Tessel', async () => {
      const file = join(work, `${input.key}.md`);
      if (!existsSync(file)) writeFileSync(file, input.make(input.kb));
      // Not waiting for the tree to idle: on a loaded machine that may never come.
      const r = { app: await launchTessel(display.display, TESSEL, [], welcomedHome()) };
      try {
        await r.app.waitMapped();
        await readyMarks(r.app, false);
        const [other] = await pages(r.app);
        const known = await pageTargets(r.app);
        let settled = Infinity;
        const gap = longestGap(r.app, other, () => settled).catch((error) => error);
        const start = now();
        await r.app.forward([file]);
        const opened = await newPage(r.app, known);
        const m = await waitFor(async () => {
          const found = await marks(opened);
          return found.shown != null ? found : undefined;
        }, 'the hostile document shown', 120_000, 100);
        // Until the new window answers again, and a second more: the pings themselves keep the
        // tree from ever looking idle.
        await opened.value('0', 120_000);
        opened.close();
        await new Promise((resolve) => setTimeout(resolve, 1000));
        settled = now();
        const longest = await gap;
        other.close();
        if (longest instanceof Error) throw longest;
        record(`${input.key}.shown`, 'Tessel', seconds(m.shown - start));
        record(`${input.key}.beside`, 'Tessel', seconds(longest));
      } finally {
        await r.app.stop();
      }
    });
  }
}

// Typing where one block is huge, beside a normal document in the same run: launch → shown,
// the first key and each key after it (key → document changed → frame painted) with the caret
// in the middle of the longest line, then a save that must differ from the file by the typed
// letters alone.
const LONG_PRESSES = Number(process.env.LONG_PRESSES ?? 20);
const LONG_INPUTS = [
  { name: 'a normal document (100KB), for comparison', key: 'long.normal', file: () => files['100KB'] },
  ...LONG_LINES.map((input) => ({ ...input, file: () => {
    const file = join(work, `${input.key}.md`);
    if (!existsSync(file)) writeFileSync(file, input.make());
    return file;
  } })),
];

/** Throws unless `saved` is `original` with `typed` put in at one place. */
function onlyTyped(original, saved, typed) {
  if (saved.length !== original.length + typed.length) throw new Error(`the saved file is ${saved.length} characters, not ${original.length} + ${typed.length}`);
  let prefix = 0;
  while (prefix < original.length && original[prefix] === saved[prefix]) prefix++;
  let suffix = 0;
  while (suffix < original.length - prefix && original[original.length - 1 - suffix] === saved[saved.length - 1 - suffix]) suffix++;
  if (prefix + suffix < original.length) throw new Error(`the saved file differs from the original beyond the typed letters (from ${prefix})`);
  if (!saved.includes(typed)) throw new Error('the typed letters are not together in the saved file');
}

async function longLines(run) {
  const only = process.env.LONG_INPUTS?.split(/[\s,]+/).filter(Boolean);
  for (const input of LONG_INPUTS.filter((i) => !only || only.includes(i.key))) {
    log(`long lines: ${input.name}, run ${run}/${RUNS}`);
    await measure(input.key, 'Tessel', async () => {
      const dir = welcomedHome();
      const file = join(dir, 'document.md');
      copyFileSync(input.file(), file);
      const original = readFileSync(file, 'utf8');
      const app = await launchTessel(display.display, TESSEL, [file], welcomedHome());
      try {
        const mapped = await app.waitMapped();
        const m = await readyMarks(app, true, 400_000);
        record(`${input.key}.shown`, 'Tessel', seconds(m.shown - app.started));
        const [page] = await pages(app);
        await caretInLongestText(app, page, mapped.ids[0]);
        await app.waitIdle(now(), 120_000).catch(() => {});
        const { typed, latencies } = await keyLatencies(app, page, LONG_PRESSES);
        page.close();
        record(`${input.key}.first`, 'Tessel', latencies[0]);
        for (const ms of latencies.slice(1)) record(`${input.key}.keys`, 'Tessel', ms);
        await saveByKey(app, mapped.ids[0], file, 120_000);
        onlyTyped(original, await settled(file), typed);
      } finally {
        await app.stop();
      }
    });
  }
}

// 3: saving after a one-word edit.
async function saving(run) {
  for (const size of ['1MB', '5MB']) {
    log(`save ${size}, run ${run}/${RUNS}`);
    await measure(`save.${size}`, 'Tessel', async () => {
      const dir = welcomedHome();
      const file = join(dir, `document-${size}.md`);
      copyFileSync(files[size], file);
      const r = await tesselLaunch([file]);
      try {
        // Only an edited document is written: saving an unchanged one could only replace what another program put there.
        await r.app.waitIdle(now(), 60_000);
        const [page] = await pages(r.app);
        await caretAtStart(r.app, page, r.windowId);
        page.close();
        await r.app.xdotool('type', '--delay', '20', 'Benchmarked ');
        await r.app.waitIdle(now(), 60_000);
        // A second after the last key the page hands its Markdown to the drafts journal.
        record(`draft.${size}`, 'Tessel', seconds(await draftHandOver(r.app)));
        const edited = await saveByKey(r.app, r.windowId, file);
        if (!readFileSync(file, 'utf8').includes('Benchmarked')) throw new Error('the saved file lacks the edit');
        record(`save.${size}.edited`, 'Tessel', seconds(edited));
      } finally {
        await r.app.stop();
      }
    });
  }
}

// 4: typing in the 1 MB document (one launch, PRESSES presses).
async function typing(run) {
  if (run !== 1) return;
  log(`typing, ${PRESSES} presses`);
  await measure('typing', 'Tessel', async () => {
  const r = await tesselLaunch([files['1MB']]);
  try {
    const [page] = await pages(r.app);
    const latencies = await typingLatency(r.app, page, r.windowId, PRESSES);
    page.close();
    for (const ms of latencies) record('typing', 'Tessel', ms);
  } finally {
    await r.app.stop();
  }
});
}

// 4, for everyone: key press → the window's pixels changed, with the caret at the start of each
// document and then on the paragraph in its middle, in one launch. Each launch gets its own copy,
// saved afterwards to check that the letters landed where the caret was meant to be.
const KEY_LETTERS = 'abcdefghijklmnopqrstuvwxyz'.repeat(Math.ceil(KEY_PRESSES / 26)).slice(0, KEY_PRESSES);

// A saved file's text once its writer is done: a program may truncate it first and write it
// in parts, each changing its time, so the file must hold still for half a second.
async function settled(file) {
  let last = null;
  return waitFor(() => {
    const { mtimeMs, size } = statSync(file);
    const now = `${mtimeMs} ${size}`;
    const still = now === last && size > 0;
    last = now;
    return still ? readFileSync(file, 'utf8') : undefined;
  }, 'the saved file to hold still', 60_000, 500);
}

function typedWhereMeant(text, place) {
  const at = place === 'start' ? text.indexOf(KEY_LETTERS) : text.lastIndexOf(KEY_LETTERS);
  const landed = place === 'start' ? at >= 0 && at <= 200 : !text.includes(MIDDLE_MARKER) && at >= 0 && Math.abs(at / text.length - 0.5) <= 0.05;
  if (!landed) throw new Error(`the ${KEY_PRESSES} letters did not land at the ${place} (found at ${at} of ${text.length})`);
}

// The caret in the middle: each program's own find (Ctrl+F, the marker, Enter, Escape) leaves the
// marker selected, so the first letter replaces it.
async function peerCaretAtMarker(app, windowId) {
  for (const step of [['key', '--clearmodifiers', 'ctrl+f'], ['type', '--delay', '20', MIDDLE_MARKER], ['key', 'Return'], ['key', 'Escape']]) {
    await app.xdotool('windowfocus', '--sync', windowId);
    await app.xdotool(...step);
    await app.waitIdle(now(), 120_000);
  }
}

async function keys(run) {
  // KEY_DOCS="10KB 1MB" narrows the documents, KEY_CARETS="start" the caret places.
  const docs = process.env.KEY_DOCS?.split(/[\s,]+/).filter(Boolean) ?? Object.keys(KEY_SIZES);
  const wantedPlaces = process.env.KEY_CARETS?.split(/[\s,]+/).filter(Boolean) ?? ['start', 'middle'];
  const figureOf = (size, place) => (place === 'start' ? `keys.${size}` : `keys.${size}.${place}`);
  // Moves the caret to each place in turn, measures there, then saves and checks every place.
  const measured = async (subject, app, windowId, size, file, places, caretTo) => {
    const pressed = [];
    for (const place of places) {
      await caretTo(place);
      await app.waitIdle(now(), 120_000);
      pressed.push({ place, ...(await keyToPixels(display.display, windowId, KEY_PRESSES)) });
      await app.waitIdle(now(), 120_000);
    }
    await saveByKey(app, windowId, file, 60_000);
    const text = await settled(file);
    for (const { place, latencies, unanswered } of pressed) {
      try {
        typedWhereMeant(text, place);
      } catch (error) {
        fail(figureOf(size, place), subject, error);
        continue;
      }
      if (unanswered) notes.push(`${subject}, ${size}, caret at the ${place}: ${unanswered} of ${KEY_PRESSES} key presses changed no pixel within 2 s.`);
      for (const ms of latencies) record(figureOf(size, place), subject, ms);
    }
  };
  for (const size of docs) {
    log(`key → pixels ${size}, caret at the ${wantedPlaces.join(' then ')}, run ${run}/${RUNS}`);
    const copy = (dir) => {
      const file = join(dir, `document-${size}.md`);
      copyFileSync(files[size], file);
      return file;
    };
    await measure(figureOf(size, wantedPlaces[0]), 'Tessel', async () => {
      const file = copy(welcomedHome());
      const r = await tesselLaunch([file], 240_000);
      try {
        const [page] = await pages(r.app);
        await measured('Tessel', r.app, r.windowId, size, file, wantedPlaces, (place) =>
          place === 'start' ? caretAtStart(r.app, page, r.windowId) : caretAtWord(r.app, page, r.windowId, MIDDLE_MARKER));
        page.close();
      } finally {
        await r.app.stop();
      }
    });
    if (withBare) {
      await measure(figureOf(size, wantedPlaces[0]), BARE_NAME, async () => {
        await bareLaunch(files[size], async (r) => {
          const pressed = [];
          for (const place of wantedPlaces) {
            if (place === 'start') await bareCaretAtStart(r.app, r.page, r.windowId);
            else await bareCaretAtWord(r.app, r.page, r.windowId, MIDDLE_MARKER);
            await r.app.waitIdle(now(), 120_000);
            pressed.push({ place, ...(await keyToPixels(display.display, r.windowId, KEY_PRESSES)) });
            await r.app.waitIdle(now(), 120_000);
          }
          // No file to save: the letters are checked in the page's text, where the HTML's lengths
          // are not the Markdown's, so only the start and the replaced marker are checked.
          const text = await bareText(r.page);
          for (const { place, latencies, unanswered } of pressed) {
            const at = place === 'start' ? text.indexOf(KEY_LETTERS) : text.lastIndexOf(KEY_LETTERS);
            const landed = place === 'start' ? at >= 0 && at <= 200 : at > 200 && !text.includes(MIDDLE_MARKER);
            if (!landed) {
              fail(figureOf(size, place), BARE_NAME, new Error(`the ${KEY_PRESSES} letters did not land at the ${place} (found at ${at} of ${text.length})`));
              continue;
            }
            if (unanswered) notes.push(`${BARE_NAME}, ${size}, caret at the ${place}: ${unanswered} of ${KEY_PRESSES} key presses changed no pixel within 2 s.`);
            for (const ms of latencies) record(figureOf(size, place), BARE_NAME, ms);
          }
        });
      });
    }
    for (const peer of runnable) {
      const places = wantedPlaces.filter((place) => place === 'start' || !peer.noFind);
      if (places.length < wantedPlaces.length && run === 1) notes.push(`${peer.name}, ${size}, caret in the middle: not measured (no find on Ctrl+F to move the caret there).`);
      if (!places.length) continue;
      await measure(figureOf(size, places[0]), peer.name, async () => {
        const dir = home();
        const file = copy(dir);
        const app = await Launched.start(display.display, peer.command, [...(peer.args ?? []), file], { home: dir });
        try {
          const mapped = await app.waitMapped(1, 60_000);
          const windowId = mapped.ids[0];
          await app.waitIdle(mapped.at, 240_000);
          await app.xdotool('windowfocus', '--sync', windowId);
          // Keys go to the text only once it has been clicked in some programs.
          if (peer.clickToFocus) await app.xdotool('mousemove', '--window', windowId, '200', '200', 'click', '1');
          await measured(peer.name, app, windowId, size, file, places, (place) =>
            place === 'start' ? app.xdotool('key', '--clearmodifiers', 'ctrl+Home') : peerCaretAtMarker(app, windowId));
        } finally {
          await app.stop();
        }
      });
    }
  }
}

// Runs outermost, so that a run cut short by BENCH_DEADLINE (an ISO time) leaves every figure
// with the same number of runs.
const SECTIONS = { start: startUp, open: opening, typing, keys, save: saving, stall: stalling, search: searching, hostile, long: longLines };
const chosen = (process.env.SECTIONS ?? Object.keys(SECTIONS).join(' ')).split(/[\s,]+/).filter(Boolean);
let completedRuns = 0;
for (let run = 1; run <= RUNS && !pastDeadline(); run++) {
  for (const name of chosen) await SECTIONS[name](run);
  if (!pastDeadline()) completedRuns = run;
}
if (pastDeadline()) notes.push(`Stopped during run ${completedRuns + 1} of ${RUNS}: BENCH_DEADLINE ${process.env.BENCH_DEADLINE} passed; cells with fewer runs say n=.`);

await display.stop();
for (const dir of [work, ...homes]) rmSync(dir, { recursive: true, force: true });

const markdownBench = process.env.MARKDOWN_BENCH_OUTPUT && existsSync(process.env.MARKDOWN_BENCH_OUTPUT)
  ? readFileSync(process.env.MARKDOWN_BENCH_OUTPUT, 'utf8') : null;
const text = report({ results, failures, notes, runs: RUNS, reference: withBare ? BARE_NAME : null, presses: PRESSES, peers: runnable, allPeers: peers, sizes: SIZES, cpus: cpus(), totalmem: totalmem(), root: ROOT, markdownBench, hostile: HOSTILE, longLines: LONG_INPUTS });
// What was measured by hand stays below what this run measured.
const resultsFile = process.env.RESULTS ?? join(ROOT, 'bench/results.md');
const kept = existsSync(resultsFile) ? /^# Measured by hand$[^]*/m.exec(readFileSync(resultsFile, 'utf8'))?.[0] : null;
writeFileSync(resultsFile, kept ? `${text}\n${kept}` : text);
console.log('\n' + text);
