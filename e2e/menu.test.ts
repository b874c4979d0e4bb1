// The application menu's keys in the real app: one key press, one action, in one window.
import { readdirSync, readFileSync, statSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { expect, test } from 'vitest';
import { freshHome, hostCall, saveOutcomes, Tessel, waitFor } from './harness/app';
import { editorText, firstWindowShown, LONG, typeAtEnd, useDesktop } from './harness/document-window';
import type { PageSession } from './harness/inspector';

const desktop = useDesktop();

// Records this page's menu commands and the key presses that reach it.
async function record(page: PageSession): Promise<void> {
  await page.evaluate(`(() => {
    window.__seen = [];
    document.addEventListener('tessel-event', (e) => window.__seen.push('menu:' + JSON.parse(e.detail).payload));
    // On the window, where the page's own save key is taken before the editor sees it.
    window.addEventListener('keydown', (e) => {
      if (['Control', 'Shift', 'Alt', 'Meta'].includes(e.key)) return; // pressing a modifier alone
      window.__seen.push('key:' + (e.ctrlKey ? 'ctrl+' : '') + e.key.toLowerCase());
    }, true);
    return true;
  })()`);
  expect(await hostCall(page, 'event.listen', { event: 'menu-command' })).toMatchObject({ ok: true });
}
const seen = (page: PageSession) => page.evaluate<string[]>('window.__seen');

/** Names of the processes descended from `root`, from /proc. */
function descendants(root: number): string[] {
  const parentOf = new Map<number, { parent: number; name: string }>();
  for (const entry of readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = readFileSync(`/proc/${entry}/stat`, 'utf8');
      const name = stat.slice(stat.indexOf('(') + 1, stat.lastIndexOf(')'));
      const parent = Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]);
      parentOf.set(Number(entry), { parent, name });
    } catch {
      // gone meanwhile
    }
  }
  const under = (pid: number): boolean => {
    for (let p = parentOf.get(pid)?.parent; p !== undefined && p > 1; p = parentOf.get(p)?.parent) if (p === root) return true;
    return false;
  };
  return [...parentOf].filter(([pid]) => under(pid)).map(([, info]) => info.name);
}

test('page commands go only to the focused window, once; Ctrl+N opens a window; Ctrl+Q quits', async () => {
  const home = freshHome();
  const [a, b] = [join(home, 'a.md'), join(home, 'b.md')];
  writeFileSync(a, 'first\n');
  writeFileSync(b, 'second\n');
  const app = await Tessel.launch(desktop(), { home, args: [a, b] });
  try {
    await app.waitForWindows(2);
    await waitFor(async () => (await app.windows()).map((w) => w.title).join() === 'a.md,b.md', 'both files open');
    const [first, second] = await app.windows();
    const [pageOne, pageTwo] = await app.pages(2);
    await record(pageOne);
    await record(pageTwo);
    // Both pages live in one web process.
    expect(descendants(app.process.pid!).filter((name) => name.startsWith('WebKitWebProces'))).toHaveLength(1);
    const inode = (path: string) => statSync(path).ino;
    const before = [inode(a), inode(b)];

    await app.key(second.id, 'ctrl+s');
    await app.key(second.id, 'ctrl+b');
    await app.key(second.id, 'ctrl+0');
    // The reset zoom comes last: anything run twice before it would be seen before it.
    await waitFor(async () => (await seen(pageTwo)).includes('menu:zoomReset'), 'the reset zoom');
    // The menu takes its keys, so nothing runs twice; Ctrl+S alone is the page's own, so that
    // a save comes after every key press before it.
    expect(await seen(pageTwo)).toEqual(['key:ctrl+s', 'menu:bold', 'menu:zoomReset']);
    expect(await seen(pageOne)).toEqual([]);
    // The document had not changed, so the save wrote nothing (a save replaces the file).
    await waitFor(async () => (await saveOutcomes(pageTwo)).length === 1, 'the save\'s end');
    expect(await saveOutcomes(pageTwo)).toEqual(['unchanged']);
    expect([inode(a), inode(b)]).toEqual(before);
    expect(readFileSync(b, 'utf8')).toBe('second\n');

    await app.key(first.id, 'ctrl+0');
    await waitFor(async () => (await seen(pageOne)).length === 1, 'zoom reset in the first window');
    expect(await seen(pageOne)).toEqual(['menu:zoomReset']);
    // Keys that the menu does not bind reach the page.
    await app.key(first.id, 'ctrl+e');
    await waitFor(async () => (await seen(pageOne)).includes('key:ctrl+e'), 'ctrl+e in the page');

    // In the real editor, Ctrl+B reaches the editor once, through the menu: bold on, then off.
    const bold = () => pageOne.evaluate<string[]>(`[...document.querySelectorAll('.wysiwyg-editor strong')].map((e) => e.textContent)`);
    await pageOne.evaluate(`(document.querySelector('.wysiwyg-editor').focus(), true)`);
    await app.key(first.id, 'ctrl+a');
    await app.key(first.id, 'ctrl+b');
    await waitFor(async () => (await bold()).join() === 'first', 'bold text');
    await app.key(first.id, 'ctrl+b');
    await waitFor(async () => (await bold()).length === 0, 'bold removed');

    pageOne.close();
    pageTwo.close();
    await app.key(second.id, 'ctrl+n');
    await app.waitForWindows(3);
    // Bold on and off again left the first document as its file holds it: nothing to ask about.
    await app.key(second.id, 'ctrl+q');
    expect(await app.exited).toBe(0);
  } finally {
    await app.stop();
  }
});

test('closing or quitting with an edited document asks first', async () => {
  const app = await Tessel.launch(desktop());
  try {
    const [window] = await app.waitForWindows(1);
    const [page] = await app.pages(1);
    await waitFor(() => page.evaluate<boolean>(`!!document.querySelector('.wysiwyg-editor')`), 'the editor');
    await page.evaluate(`(document.querySelector('.wysiwyg-editor').focus(), true)`);
    await app.type(window.id, 'x');
    await waitFor(async () => (await app.windows())[0]?.title.startsWith('\u2022 '), 'the edited mark in the title');

    await app.key(window.id, 'ctrl+q');
    const asked = await app.waitForWindows(2); // the question
    await app.key(asked[1].id, 'Escape');  // Cancel keeps the work
    await app.waitForWindows(1);
    // Answered: the app had waited for the answer, and Cancel kept it running.
    expect(app.process.exitCode).toBeNull();

    await app.key(window.id, 'ctrl+w');
    const question = await app.waitForWindows(2);
    await app.key(question[1].id, 'Return'); // the default answer is Cancel
    await app.waitForWindows(1);
    expect(app.process.exitCode).toBeNull();

    page.close();
    // Discarding on quit ends the process.
    await app.key(window.id, 'ctrl+q');
    const last = await app.waitForWindows(2);
    await app.key(last[1].id, 'alt+w');
    expect(await app.exited).toBe(0);
  } finally {
    await app.stop();
  }
});

test('a menu closed with Escape or by choosing an item gives the keys back to the document', async () => {
  const home = freshHome();
  const file = join(home, 'menus.md');
  writeFileSync(file, 'Typed:\n');
  const app = await Tessel.launch(desktop(), { home, args: [file] });
  try {
    const { window, page } = await firstWindowShown(app);
    await typeAtEnd(app, window, page, ' a');
    const pageFocused = () => page.evaluate<boolean>('document.hasFocus()');
    // F10 opens the first menu; Escape closes it; Right ×4 reaches View, whose first items only zoom.
    const closings: [string[], string][] = [
      [['Escape'], ' b'],
      [['Right', 'Right', 'Right', 'Right', 'Down', 'Down', 'Return'], ' c'],
    ];
    for (const [keys, typed] of closings) {
      await app.key(window.id, 'F10');
      await waitFor(async () => !(await pageFocused()) || undefined, 'the menu open', LONG);
      for (const key of keys) await app.key(window.id, key);
      await waitFor(async () => (await pageFocused()) || undefined, 'the document focused again', LONG);
      await app.type(window.id, typed);
      await waitFor(async () => (await editorText(page)).endsWith(typed) || undefined, `"${typed}" in the document`, LONG);
    }
    await app.key(window.id, 'ctrl+s');
    await waitFor(() => readFileSync(file, 'utf8') === 'Typed: a b c\n' || undefined, 'the typing saved', LONG);
  } finally {
    await app.stop();
  }
}, 240_000);
