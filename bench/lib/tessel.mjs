// What only Tessel is asked: its page's own readiness marks, typing latency and saving,
// read through WebKit's inspector server, which the bench switches on by environment.
import { mkdirSync, statSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { freePort, inspectorEnvironment } from '../../e2e/harness/desktop-processes.mjs';
import { listPages, PageSession } from '../../e2e/harness/web-inspector.mjs';
import { waitFor } from '../../e2e/harness/wait-for.mjs';
import { freshHome, Launched, now } from './launch.mjs';

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

export async function launchTessel(display, executable, args, home, env = {}) {
  const port = await freePort();
  const app = await Launched.start(display, executable, args, {
    home,
    env: { ...inspectorEnvironment(port), ...env },
  });
  app.inspectorPort = port;
  return app;
}

const appPages = async (app) => (await listPages(app.inspectorPort)).filter((p) => p.url.startsWith('http://127.0.0.1:'));

// Sessions for the app's pages, in the order the inspector lists them.
export async function pages(app, count = 1, timeoutMs = 60_000) {
  const targets = await waitFor(async () => {
    const found = await appPages(app);
    return found.length >= count ? found : undefined;
  }, `${count} page(s)`, timeoutMs);
  return Promise.all(targets.map((t) => PageSession.open(app.inspectorPort, t)));
}

// How far the page's clock is ahead of ours (ms), over the quickest of three round trips.
export async function pageClockOffset(page) {
  let best;
  for (let i = 0; i < 3; i++) {
    const sent = now();
    const pageNow = await page.value('performance.timeOrigin + performance.now()');
    const back = now();
    if (!best || back - sent < best.trip) best = { trip: back - sent, offset: pageNow - (sent + back) / 2 };
  }
  return best.offset;
}

// The page's own marks and its load event, on this process's clock (ms since the epoch).
export async function marks(page) {
  const offset = await pageClockOffset(page);
  const m = await page.value(`(() => {
    const at = (name) => { const e = performance.getEntriesByName(name, 'mark')[0]; return e ? performance.timeOrigin + e.startTime : null; };
    const nav = performance.getEntriesByType('navigation')[0];
    return {
      loaded: nav && nav.loadEventEnd ? performance.timeOrigin + nav.loadEventEnd : null,
      ready: at('tessel:editor-ready'),
      firstScreen: at('tessel:first-screen'),
      shown: at('tessel:document-shown'),
      blocks: document.querySelector('.ProseMirror')?.childElementCount ?? 0,
    };
  })()`);
  for (const key of ['loaded', 'ready', 'firstScreen', 'shown']) if (m[key] != null) m[key] -= offset;
  return m;
}

// Waits for the page to say it is ready (and, with a file, that the document is shown). A page
// busy in a long task may drop the inspector's questions: ask again on a new connection.
export async function readyMarks(app, withFile, timeoutMs = 300_000) {
  let page;
  try {
    return await waitFor(async () => {
      page ??= (await pages(app))[0];
      let m;
      try {
        m = await marks(page);
      } catch (error) {
        page.close();
        page = undefined;
        throw error;
      }
      return (withFile ? m.shown != null && m.blocks > 1 : m.ready != null) ? m : undefined;
    }, withFile ? 'the tessel:document-shown mark and the document' : 'the tessel:editor-ready mark', timeoutMs, 200);
  } finally {
    page?.close();
  }
}

// The inspector targets of the pages the app shows now, to tell a later window's page from them.
export async function pageTargets(app) {
  return (await appPages(app)).map((p) => p.socket);
}

// A session for a page that is not one of `known` (targets from pageTargets), once it appears.
export async function newPage(app, known, timeoutMs = 60_000) {
  const target = await waitFor(async () => (await appPages(app)).find((p) => !known.includes(p.socket)), 'a new page', timeoutMs);
  return PageSession.open(app.inspectorPort, target);
}

// Longest gap between answers of a page until untilMs(): the page's script thread and the
// host's main loop both carry every answer, so a gap is a frozen window.
export async function longestGap(app, page, untilMs) {
  let last = now();
  let longest = 0;
  while (now() < untilMs() && app.alive) {
    await page.value('0', 300_000);
    const t = now();
    longest = Math.max(longest, t - last);
    last = t;
    await sleep(20);
  }
  return longest - 20;
}

// The same for the app's page while it opens a document.
export async function longestStall(app, untilMs) {
  const [page] = await pages(app);
  try {
    return await longestGap(app, page, untilMs);
  } finally {
    page.close();
  }
}

// Saves with the menu's key and answers when the file on disk changed.
export async function saveByKey(app, windowId, file, timeoutMs = 30_000) {
  const before = statSync(file, { bigint: true }).mtimeNs;
  await app.xdotool('windowfocus', '--sync', windowId);
  const start = now();
  await app.xdotool('key', '--clearmodifiers', 'ctrl+s');
  await waitFor(() => statSync(file, { bigint: true }).mtimeNs !== before, 'the file to be written', timeoutMs, 2);
  return now() - start;
}

// How long the page was busy with its last hand-over to the drafts journal, in ms.
export async function draftHandOver(app, timeoutMs = 30_000) {
  const [page] = await pages(app);
  try {
    return await waitFor(() => page.value(`(() => {
      const m = performance.getEntriesByName('tessel:draft-handover', 'measure').at(-1);
      return m ? m.duration : null;
    })()`), 'the draft handed over', timeoutMs);
  } finally {
    page.close();
  }
}

export async function caretAtStart(app, page, windowId) {
  await app.xdotool('windowfocus', '--sync', windowId);
  await waitFor(() => page.value(`(() => {
    const dom = document.querySelector('.ProseMirror');
    if (!dom || !dom.editor) return false;
    dom.editor.commands.focus('start');
    return document.activeElement === dom;
  })()`), 'the editor to take the caret');
}

/** Selects `word` (the first text that holds it) and scrolls to it, so the first key typed replaces it. */
export async function caretAtWord(app, page, windowId, word) {
  await app.xdotool('windowfocus', '--sync', windowId);
  await waitFor(() => page.value(`(() => {
    const dom = document.querySelector('.ProseMirror');
    if (!dom || !dom.editor) return false;
    let found = null;
    dom.editor.state.doc.descendants((node, pos) => {
      if (found != null) return false;
      const at = node.isText ? node.text.indexOf(${JSON.stringify(word)}) : -1;
      if (at >= 0) found = pos + at;
    });
    if (found == null) throw new Error('no ' + ${JSON.stringify(word)} + ' in the document');
    dom.editor.chain().focus().setTextSelection({ from: found, to: found + ${word.length} }).scrollIntoView().run();
    return document.activeElement === dom;
  })()`), 'the editor to take the caret');
}

// Key press (as the page receives it) → document changed → next frame painted, for each press.
const PROBE = `(() => {
  const dom = document.querySelector('.ProseMirror');
  const presses = (window.__benchPresses = []);
  document.addEventListener('keydown', (event) => {
    const start = event.timeStamp > 0 && event.timeStamp <= performance.now() ? event.timeStamp : performance.now();
    const before = dom.editor.state.doc;
    let frames = 0;
    const frame = () => {
      if (dom.editor.state.doc === before && ++frames < 120) return requestAnimationFrame(frame);
      const updated = performance.now();
      // A message posted from the frame callback is handled after that frame has painted.
      const channel = new MessageChannel();
      channel.port1.onmessage = () => presses.push({ start, updated, painted: performance.now(), changed: frames < 120 });
      channel.port2.postMessage(0);
    };
    requestAnimationFrame(frame);
  }, true);
  return true;
})()`;

export async function typingLatency(app, page, windowId, presses) {
  await caretAtStart(app, page, windowId);
  await page.value(PROBE);
  const keys = 'abcdefghijklmnopqrstuvwxyz';
  for (let i = 0; i < presses; i++) {
    await app.xdotool('key', keys[i % keys.length]);
    await waitFor(() => page.value(`window.__benchPresses.length > ${i}`), 'a painted key press', 10_000, 5);
    await sleep(30);
  }
  const records = await page.value('window.__benchPresses');
  const unchanged = records.filter((r) => !r.changed).length;
  if (unchanged) throw new Error(`${unchanged} key presses did not change the document`);
  return records.map((r) => r.painted - r.start);
}

/** Puts the caret in the middle of the document's longest run of text and scrolls to it. */
export async function caretInLongestText(app, page, windowId, timeoutMs = 120_000) {
  await app.xdotool('windowfocus', '--sync', windowId);
  await waitFor(() => page.value(`(() => {
    const dom = document.querySelector('.ProseMirror');
    if (!dom || !dom.editor) return false;
    let best = null;
    dom.editor.state.doc.descendants((node, pos) => {
      if (node.isText && (!best || node.text.length > best.length)) best = { pos, length: node.text.length };
    });
    if (!best) throw new Error('no text in the document');
    const at = best.pos + (best.length >> 1);
    dom.editor.chain().focus().setTextSelection(at).scrollIntoView().run();
    return document.activeElement === dom;
  })()`, timeoutMs), 'the editor to take the caret', timeoutMs);
}

/**
 * Key press → document changed → next frame painted, for each of `presses` letters typed where
 * the caret is, one after the other once the last has painted. A key not painted within
 * `timeoutMs` fails the measure.
 */
export async function keyLatencies(app, page, presses, timeoutMs = 60_000) {
  await page.value(PROBE, timeoutMs);
  const keys = 'abcdefghijklmnopqrstuvwxyz';
  for (let i = 0; i < presses; i++) {
    await app.xdotool('key', keys[i % keys.length]);
    await waitFor(() => page.value(`window.__benchPresses.length > ${i}`, timeoutMs), `key ${i + 1} painted`, timeoutMs, 5);
    await sleep(30);
  }
  const records = await page.value('window.__benchPresses', timeoutMs);
  const unchanged = records.filter((r) => !r.changed).length;
  if (unchanged) throw new Error(`${unchanged} key presses did not change the document`);
  return { typed: keys.repeat(Math.ceil(presses / 26)).slice(0, presses), latencies: records.map((r) => r.painted - r.start) };
}

/**
 * Launches Tessel on `file` in a home past its first run, waits until the document is shown and
 * the tree idle, and puts the caret at the start. Answers the launch, its window and a page session.
 */
export async function tesselReadyToType(display, executable, file, { home = welcomedHome(), env = {} } = {}) {
  const app = await launchTessel(display, executable, [file], home, env);
  try {
    const mapped = await app.waitMapped();
    const m = await readyMarks(app, true);
    await app.waitIdle(Math.max(mapped.at, m.shown), 120_000);
    const [page] = await pages(app);
    await caretAtStart(app, page, mapped.ids[0]);
    return { app, page, windowId: mapped.ids[0] };
  } catch (error) {
    await app.stop();
    throw error;
  }
}

/** A fresh home whose first-run marker exists, so Tessel opens its ordinary window. */
export function welcomedHome() {
  const dir = freshHome();
  mkdirSync(join(dir, '.local/share/com.tessel.app'), { recursive: true });
  writeFileSync(join(dir, '.local/share/com.tessel.app/.welcomed'), '1');
  return dir;
}
