// Input keeps its order when the page is slower than the typing: real keys (XTEST, through
// xdotool) typed fast, then a real click, a save or a switch to another window; every key lands
// where it was typed, before what came after it.
import { execFile } from 'node:child_process';
import { readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { promisify } from 'node:util';
import { expect, test } from 'vitest';
import { freshHome, Tessel, waitFor } from './harness/app';
import { editorFocused, editorText, LONG, shown, titleInPage, useDesktop, waitForTitle } from './harness/document-window';
import type { PageSession } from './harness/inspector';
import { pageOffset } from './harness/pointer';

const run = promisify(execFile);
const desktop = useDesktop();
const xdotool = (app: Tessel, ...args: string[]) => run('xdotool', args, { env: { ...process.env, ...app.desktop.env } });
const caretAtEnd = (page: PageSession) =>
  waitFor(() => page.evaluate<boolean>(`(() => {
    const { focusNode, focusOffset } = getSelection();
    const last = document.querySelector('.wysiwyg-editor').lastElementChild;
    return !!focusNode && last.contains(focusNode) && focusOffset === (focusNode.nodeType === Node.TEXT_NODE ? focusNode.length : focusNode.childNodes.length);
  })()`), 'the caret at the end', LONG);

const SAVE_WAIT = 240_000;
const PARAGRAPHS = ['One:', 'Two:', 'Three:', 'Four:'];
// Eight bursts of 25 characters, each its own words: where one lands tells which burst it was.
const BURSTS = Array.from({ length: 8 }, (_, burst) =>
  Array.from({ length: 6 }, (_, word) => ` ${String.fromCharCode(97 + word)}${burst}${String.fromCharCode(107 + burst)}`).join('') + '.',
);

test('200 keys typed at 5 ms with a click between bursts, then Ctrl+S: the file holds every key where it was typed, in order', async () => {
  expect(BURSTS.join('')).toHaveLength(200);
  const home = freshHome();
  const doc = join(home, 'order.md');
  const original = PARAGRAPHS.join('\n\n') + '\n';
  writeFileSync(doc, original);
  const app = await Tessel.launch(desktop(), { home, args: [doc] });
  try {
    const [window] = await app.waitForWindows(1, LONG);
    const [page] = await app.pages(1);
    await shown(page);
    const offset = await pageOffset(app, window.id, page);
    await waitFor(() => editorFocused(page), 'the editor focused', LONG);
    // Just inside each paragraph's right edge, past its text: a click there puts the caret at its end.
    const ends = await page.evaluate<{ x: number; y: number }[]>(`[...document.querySelectorAll('.wysiwyg-editor > p')].map((p) => {
      const r = p.getBoundingClientRect();
      return { x: Math.round(r.right - 4), y: Math.round(r.top + r.height / 2) };
    })`);
    expect(ends).toHaveLength(PARAGRAPHS.length);
    // What the page said about held input, shown if the file is wrong.
    await page.evaluate(`(() => {
      window.__said = [];
      for (const level of ['warn', 'error']) {
        const original = console[level];
        console[level] = (...args) => { window.__said.push(args.map(String).join(' ')); original.apply(console, args); };
      }
      return true;
    })()`);
    await app.focus(window.id);
    for (const [i, burst] of BURSTS.entries()) {
      const end = ends[i % PARAGRAPHS.length];
      await xdotool(app, 'mousemove', '--window', window.id, String(offset.x + end.x), String(offset.y + end.y), 'click', '1');
      await xdotool(app, 'type', '--delay', '5', burst);
    }
    await xdotool(app, 'key', 'ctrl+s');
    // On a busy machine the page may take only a few keys a second: the save comes once it has
    // taken every key before it, and the title then says saved.
    await waitFor(() => readFileSync(doc, 'utf8') !== original, 'the save', SAVE_WAIT);
    await waitForTitle(app, window.id, 'order.md');
    const expected = PARAGRAPHS.map((start, i) => start + BURSTS[i] + BURSTS[i + PARAGRAPHS.length]).join('\n\n') + '\n';
    expect(readFileSync(doc, 'utf8'), (await page.evaluate<string[]>('window.__said')).join('\n')).toBe(expected);
    page.close();
  } finally {
    await app.stop();
  }
}, 420_000);

test('keys typed into the replace field just before a click on Replace All are all in the replacement', async () => {
  const home = freshHome();
  const doc = join(home, 'replace.md');
  writeFileSync(doc, 'alpha beta alpha\n');
  const app = await Tessel.launch(desktop(), { home, args: [doc] });
  try {
    const [window] = await app.waitForWindows(1, LONG);
    const [page] = await app.pages(1);
    await shown(page);
    const offset = await pageOffset(app, window.id, page);
    const centre = (selector: string) => page.evaluate<{ x: number; y: number }>(`(() => {
      const r = document.querySelector(${JSON.stringify(selector)}).getBoundingClientRect();
      return { x: Math.round(r.x + r.width / 2), y: Math.round(r.y + r.height / 2) };
    })()`);
    await app.key(window.id, 'ctrl+h');
    await waitFor(() => page.evaluate<boolean>(`document.activeElement?.getAttribute('aria-label') !== 'Replace with' && document.activeElement?.tagName === 'INPUT'`), 'the find field focused', LONG);
    await app.type(window.id, 'alpha');
    const field = await centre('.find-replace-input');
    await xdotool(app, 'mousemove', '--window', window.id, String(offset.x + field.x), String(offset.y + field.y), 'click', '1');
    await waitFor(() => page.evaluate<boolean>(`document.activeElement?.getAttribute('aria-label') === 'Replace with'`), 'the replace field focused', LONG);
    const all = await centre('.find-replace-all');
    // Capitals: each comes with a Shift press the page leaves to the window, which WebKit hands back.
    await xdotool(app, 'type', '--delay', '5', 'GAMMA-ITALIC');
    await xdotool(app, 'mousemove', '--window', window.id, String(offset.x + all.x), String(offset.y + all.y), 'click', '1');
    await waitFor(async () => !(await editorText(page)).includes('alpha'), 'the replacement', LONG);
    expect(await editorText(page)).toBe('GAMMA-ITALIC beta GAMMA-ITALIC');
    expect(await page.evaluate<string>(`document.querySelector('.find-replace-input').value`)).toBe('GAMMA-ITALIC');
    page.close();
  } finally {
    await app.stop();
  }
}, 300_000);

test('keys typed just before a switch to another window go into the window they were typed in; each saves all of its own', async () => {
  const home = freshHome();
  const files = { 'a.md': join(home, 'a.md'), 'b.md': join(home, 'b.md') };
  writeFileSync(files['a.md'], 'A:\n');
  writeFileSync(files['b.md'], 'B:\n');
  const app = await Tessel.launch(desktop(), { home, args: [files['a.md'], files['b.md']] });
  try {
    const windows = await app.waitForWindows(2, LONG);
    const pages = await app.pages(2, LONG);
    for (const page of pages) await shown(page);
    for (const window of windows)
      await waitFor(async () => (await app.windows()).some((w) => w.id === window.id && w.title in files), 'a file title', LONG);
    const titled = async (name: string) => ({
      window: (await app.windows()).find((w) => w.title === name)!,
      page: (await Promise.all(pages.map(async (page) => ((await titleInPage(page)) === name ? page : null)))).find(Boolean)!,
    });
    const a = await titled('a.md');
    const b = await titled('b.md');
    for (const { window, page } of [a, b]) {
      await waitFor(() => editorFocused(page), 'the editor focused', LONG);
      await app.key(window.id, 'ctrl+End');
      await caretAtEnd(page);
    }
    const typed = { a: [' one two three four five six.', ' seven eight nine ten.'], b: [' alpha beta gamma delta epsilon.'] };
    await app.focus(a.window.id);
    await xdotool(app, 'type', '--delay', '5', typed.a[0]);
    await app.focus(b.window.id);
    await xdotool(app, 'type', '--delay', '5', typed.b[0]);
    await app.focus(a.window.id);
    await xdotool(app, 'type', '--delay', '5', typed.a[1]);
    await xdotool(app, 'key', 'ctrl+s');
    await app.focus(b.window.id);
    await xdotool(app, 'key', 'ctrl+s');
    for (const [name, window] of [['a.md', a.window], ['b.md', b.window]] as const) {
      await waitFor(() => readFileSync(files[name], 'utf8').length > 3, `the save of ${name}`, SAVE_WAIT);
      await waitForTitle(app, window.id, name);
    }
    expect(readFileSync(files['a.md'], 'utf8')).toBe('A:' + typed.a.join('') + '\n');
    expect(readFileSync(files['b.md'], 'utf8')).toBe('B:' + typed.b.join('') + '\n');
    for (const page of pages) page.close();
  } finally {
    await app.stop();
  }
}, 420_000);

test('a paste chosen in the menu just after fast typing lands after the typed keys', async () => {
  const home = freshHome();
  const doc = join(home, 'paste.md');
  writeFileSync(doc, 'Start\n');
  const app = await Tessel.launch(desktop(), { home, args: [doc] });
  const env = { ...process.env, ...app.desktop.env };
  try {
    const [window] = await app.waitForWindows(1, LONG);
    const [page] = await app.pages(1);
    await shown(page);
    await waitFor(() => editorFocused(page), 'the editor focused', LONG);
    await app.key(window.id, 'ctrl+End');
    await caretAtEnd(page);
    await run('sh', ['-c', 'printf %s " [pasted]" | xclip -selection clipboard >/dev/null 2>&1'], { env });
    const typed = ' one two three four five six seven eight nine ten eleven twelve thirteen fourteen fifteen.';
    // How many keys the page had taken when the host asked it to catch up before pasting.
    await page.evaluate(`(() => {
      window.__keys = 0;
      window.__keysAtPaste = null;
      addEventListener('keydown', () => (window.__keys += 1), true);
      document.addEventListener('tessel-event', (event) => {
        if (JSON.parse(event.detail).event === 'input-sync') window.__keysAtPaste ??= window.__keys;
      });
      return true;
    })()`);
    await app.focus(window.id);
    await xdotool(app, 'type', '--delay', '5', typed);
    // What the menu's Edit > Paste does, without finding the item on the screen. D-Bus does not
    // come in order with X input as a click on the menu does: a moment for the keys to reach the
    // window first, as a hand takes to reach the menu.
    await new Promise((resolve) => setTimeout(resolve, 300));
    await run('gdbus', ['call', '--session', '--dest', 'com.tessel.app', '--object-path', '/com/tessel/app',
      '--method', 'org.gtk.Actions.Activate', 'paste', '[]', '{}'], { env });
    await waitFor(async () => (await editorText(page)).includes('[pasted]'), 'the paste', LONG);
    expect(await page.evaluate<number>('window.__keysAtPaste'), app.stderr).toBeLessThan(typed.length);
    expect(await editorText(page), app.stderr).toBe('Start' + typed + ' [pasted]');
    page.close();
  } finally {
    await app.stop();
  }
}, 300_000);
