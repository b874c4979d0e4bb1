// The reference row: bench/tools/bare-page, one WebKitGTK view holding a document as HTML in one
// contenteditable, no editor script. Built on first use; read through WebKit's inspector server.
import { execFileSync } from 'node:child_process';
import { existsSync, readFileSync, statSync, writeFileSync } from 'node:fs';
import { join, resolve } from 'node:path';
import { marked } from 'marked';
import { freePort, inspectorEnvironment } from '../../e2e/harness/desktop-processes.mjs';
import { listPages, PageSession } from '../../e2e/harness/web-inspector.mjs';
import { waitFor } from '../../e2e/harness/wait-for.mjs';
import { Launched, freshHome } from './launch.mjs';
import { pageClockOffset } from './tessel.mjs';

const ROOT = resolve(import.meta.dirname, '../..');
const SOURCE = join(ROOT, 'bench/tools/bare-page.c');
export const BARE_PAGE = join(ROOT, 'build/bare-page');
export const BARE_NAME = 'bare page';

export function buildBarePage() {
  if (existsSync(BARE_PAGE) && statSync(BARE_PAGE).mtimeMs >= statSync(SOURCE).mtimeMs) return BARE_PAGE;
  const flags = execFileSync('pkg-config', ['--cflags', '--libs', 'webkitgtk-6.0'], { encoding: 'utf8' }).trim().split(/\s+/);
  execFileSync('cc', ['-O2', '-Wall', '-o', BARE_PAGE, SOURCE, ...flags]);
  return BARE_PAGE;
}

/** Writes `markdownFile` (or an empty document when null) as the bare page's HTML next to `htmlFile`. */
export function writeBareHtml(htmlFile, markdownFile) {
  const body = markdownFile ? marked.parse(readFileSync(markdownFile, 'utf8')) : '<p><br></p>';
  writeFileSync(htmlFile, '<!doctype html><meta charset="utf-8"><style>body{margin:0;font:16px/1.6 sans-serif}' +
    `div{max-width:760px;margin:0 auto;padding:24px;outline:none}</style><div contenteditable="true">${body}</div>`);
  return htmlFile;
}

/**
 * Starts the bare page on `html` and waits for its window and its load event. Answers the
 * launch, its window, an inspector session and when the page had loaded (this process's clock).
 */
export async function launchBarePage(display, html, { home = freshHome(), env = {} } = {}) {
  buildBarePage();
  const port = await freePort();
  const app = await Launched.start(display, BARE_PAGE, [html], { home, env: { ...inspectorEnvironment(port), ...env } });
  try {
    const mapped = await app.waitMapped();
    const target = await waitFor(async () => (await listPages(port)).find((p) => p.url.startsWith('file:')), 'the bare page', 120_000);
    const page = await PageSession.open(port, target);
    const loadedAt = await waitFor(() => page.value(`(() => {
      const nav = performance.getEntriesByType('navigation')[0];
      return nav && nav.loadEventEnd ? performance.timeOrigin + nav.loadEventEnd : null;
    })()`), 'the bare page loaded', 300_000, 100);
    const loaded = loadedAt - (await pageClockOffset(page));
    return { app, page, mapped, windowId: mapped.ids[0], loaded };
  } catch (error) {
    await app.stop();
    throw error;
  }
}

/** Focuses the bare page's text with the caret before its first letter. */
export async function bareCaretAtStart(app, page, windowId) {
  await app.xdotool('windowfocus', '--sync', windowId);
  await waitFor(() => page.value(`(() => {
    const dom = document.querySelector('[contenteditable]');
    dom.focus();
    const walker = document.createTreeWalker(dom, NodeFilter.SHOW_TEXT);
    getSelection().collapse(walker.nextNode() ?? dom, 0);
    return document.activeElement === dom;
  })()`), 'the caret in the bare page');
}

/** Selects the first `word` in the bare page's text and scrolls to it, so the first key replaces it. */
export async function bareCaretAtWord(app, page, windowId, word) {
  await app.xdotool('windowfocus', '--sync', windowId);
  await waitFor(() => page.value(`(() => {
    const dom = document.querySelector('[contenteditable]');
    dom.focus();
    const walker = document.createTreeWalker(dom, NodeFilter.SHOW_TEXT);
    for (let node = walker.nextNode(); node; node = walker.nextNode()) {
      const at = node.data.indexOf(${JSON.stringify(word)});
      if (at < 0) continue;
      getSelection().setBaseAndExtent(node, at, node, at + ${word.length});
      node.parentElement.scrollIntoView({ block: 'center' });
      return document.activeElement === dom;
    }
    throw new Error('no ' + ${JSON.stringify(word)} + ' in the bare page');
  })()`), 'the caret in the bare page');
}

/** The bare page's text as the user sees it. */
export const bareText = (page) => page.value(`document.querySelector('[contenteditable]').innerText`, 60_000);
