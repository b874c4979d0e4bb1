// Tessel as a Linux desktop editor, in the real app with real key presses: no lost keys,
// the zoom keys, the GNOME close question and a process that ends with its last window.
import { execFile } from 'node:child_process';
import { existsSync, mkdirSync, readFileSync, rmSync, statSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { promisify } from 'node:util';
import { expect, test } from 'vitest';
import { freshHome, hostCall, saveOutcomes, Tessel, waitFor, type WindowInfo } from './harness/app';
import { editorFocused, editorText, LONG, newWindow, shown, toast, useDesktop, waitForTitle, windowTitle } from './harness/document-window';
import { openFailureReason } from '../ui/session/document-files';
import { HostError } from '../ui/session/host-bridge';

const run = promisify(execFile);

const desktop = useDesktop();

const xdotool = (app: Tessel, ...args: string[]) => run('xdotool', args, { env: { ...process.env, ...app.desktop.env } });

/** Presses a key in a question dialog until it goes (it may take a moment to take keys). */
async function answer(app: Tessel, dialog: WindowInfo, keys: string, remaining: number): Promise<void> {
  await waitFor(async () => {
    if ((await app.windows()).some((w) => w.id === dialog.id)) await app.key(dialog.id, keys).catch(() => undefined);
    await new Promise((r) => setTimeout(r, 300));
    return !(await app.windows()).some((w) => w.id === dialog.id) && (await app.windows()).length === remaining;
  }, `the answer ${keys}`, LONG);
}

test('typing at 5 ms a key and pressing Ctrl+S at once saves every character, 20 times over', async () => {
  const home = freshHome();
  const file = join(home, 'fast.md');
  writeFileSync(file, 'start\n');
  const app = await Tessel.launch(desktop(), { home, args: [file] });
  try {
    const [window] = await app.waitForWindows(1, LONG);
    const [page] = await app.pages(1);
    await shown(page);
    // The window put the caret in the editor: no click.
    await waitFor(() => editorFocused(page), 'the editor focused', LONG);
    await app.key(window.id, 'ctrl+End');
    let expected = 'start';
    for (let round = 0; round < 20; round++) {
      const word = ` w${round}xyzzy`;
      expected += word;
      const before = readFileSync(file, 'utf8');
      // Ctrl+S follows the last key press at once, while the typing may still be on its way.
      await app.focus(window.id);
      await xdotool(app, 'type', '--delay', '5', word);
      await xdotool(app, 'key', 'ctrl+s');
      await waitFor(() => readFileSync(file, 'utf8') !== before, `save ${round}`, LONG);
      expect(readFileSync(file, 'utf8')).toBe(`${expected}\n`);
    }
    page.close();
  } finally {
    await app.stop();
  }
}, 240_000);

test('a new window types into its editor without a click; Tab indents list items and otherwise keeps the focus', async () => {
  const app = await Tessel.launch(desktop());
  try {
    const [first] = await app.waitForWindows(1, LONG);
    await app.key(first.id, 'ctrl+n');
    const second = await newWindow(app, [first], 2);
    const pages = await app.pages(2);
    for (const p of pages) await shown(p);
    const page = pages[1];
    await waitFor(() => editorFocused(page), 'the new editor focused', LONG);
    await app.type(second.id, 'Hello');
    await expect.poll(() => editorText(page), { timeout: LONG }).toBe('Hello');

    // Tab in a paragraph inserts nothing and the typing after it still lands.
    await app.key(second.id, 'Tab');
    await app.type(second.id, 'X');
    await expect.poll(() => editorText(page), { timeout: LONG }).toBe('HelloX');
    expect(await editorFocused(page)).toBe(true);

    // In a list: Tab nests the item, Shift+Tab brings it back.
    await app.key(second.id, 'Return');
    await app.type(second.id, 'one');
    await app.key(second.id, 'ctrl+shift+8'); // bullet list
    await app.key(second.id, 'Return');
    await app.type(second.id, 'two');
    const nested = () => page.evaluate<number>(`document.querySelectorAll('.wysiwyg-editor li li').length`);
    await app.key(second.id, 'Tab');
    await expect.poll(nested, { timeout: LONG }).toBe(1);
    await app.key(second.id, 'shift+Tab');
    await expect.poll(nested, { timeout: LONG }).toBe(0);
    expect(await page.evaluate(`document.querySelectorAll('.wysiwyg-editor li').length`)).toBe(2);
    expect(await editorFocused(page)).toBe(true);
    for (const p of pages) p.close();
  } finally {
    await app.stop();
  }
}, 180_000);

test('zoom keys: Ctrl+= Ctrl++ keypad + in, Ctrl+- keypad - out, Ctrl+0 back, Ctrl+scroll; Ctrl+H opens Find and Replace', async () => {
  const app = await Tessel.launch(desktop());
  try {
    const [window] = await app.waitForWindows(1, LONG);
    const [page] = await app.pages(1);
    await shown(page);
    // Page zoom narrows the page's CSS viewport by the factor.
    const width = await page.evaluate<number>('window.innerWidth');
    const zoom = async () => Math.round((width / (await page.evaluate<number>('window.innerWidth'))) * 100) / 100;
    const steps: [string, number][] = [
      ['ctrl+equal', 1.1], ['ctrl+plus', 1.2], ['ctrl+KP_Add', 1.3],
      ['ctrl+minus', 1.2], ['ctrl+KP_Subtract', 1.1], ['ctrl+0', 1],
    ];
    for (const [keys, factor] of steps) {
      await app.key(window.id, keys);
      await expect.poll(zoom, { timeout: LONG, message: keys }).toBeCloseTo(factor, 1);
    }
    const scroll = async (button: string) => {
      await app.focus(window.id);
      await xdotool(app, 'mousemove', '--window', window.id, '300', '400', 'keydown', 'ctrl', 'click', button, 'keyup', 'ctrl');
    };
    await scroll('4'); // wheel up
    await expect.poll(zoom, { timeout: LONG }).toBeCloseTo(1.1, 1);
    await scroll('5');
    await scroll('5');
    await expect.poll(zoom, { timeout: LONG }).toBeCloseTo(0.9, 1);

    // Ctrl+H hides nothing: it opens Find and Replace.
    await app.key(window.id, 'ctrl+h');
    await expect.poll(() => page.evaluate<boolean>('!!document.querySelector(".find-bar")'), { timeout: LONG }).toBe(true);
    expect(await app.windows()).toHaveLength(1);
    page.close();
  } finally {
    await app.stop();
  }
}, 180_000);

test('the process ends with its last window; an edited one asks first, GNOME style', async () => {
  const home = freshHome();
  const notes = join(home, 'notes.md');
  writeFileSync(notes, 'Notes\n');
  const plain = await Tessel.launch(desktop(), { home });
  const [only] = await plain.waitForWindows(1, LONG);
  await plain.key(only.id, 'ctrl+w');
  expect(await plain.exited).toBe(0);

  const app = await Tessel.launch(desktop(), { home, args: [notes] });
  try {
    const [window] = await app.waitForWindows(1, LONG);
    const [page] = await app.pages(1);
    await shown(page);
    await app.key(window.id, 'ctrl+End');
    await app.type(window.id, ' more');
    await waitForTitle(app, window.id, '\u2022 notes.md');

    // Cancel keeps the window and the work.
    await app.key(window.id, 'ctrl+w');
    await answer(app, await newWindow(app, [window], 2), 'Escape', 1);
    expect(await editorText(page)).toBe('Notes more');
    expect(app.process.exitCode).toBeNull();

    // Save writes the file, closes the window, and the process ends with it.
    await app.key(window.id, 'ctrl+w');
    const question = await newWindow(app, [window], 2);
    page.close();
    await answer(app, question, 'alt+s', 0);
    expect(await app.exited).toBe(0);
    expect(readFileSync(notes, 'utf8')).toBe('Notes more\n');
  } finally {
    await app.stop();
  }
}, 180_000);

test('a save that fails keeps the window; Close Without Saving leaves the file as it was', async () => {
  const home = freshHome();
  const folder = join(home, 'folder');
  mkdirSync(folder);
  const doc = join(folder, 'doc.md');
  writeFileSync(doc, 'Doc\n');
  const app = await Tessel.launch(desktop(), { home, args: [doc] });
  try {
    const [window] = await app.waitForWindows(1, LONG);
    const [page] = await app.pages(1);
    await shown(page);
    await app.key(window.id, 'ctrl+End');
    await app.type(window.id, '!');
    await waitForTitle(app, window.id, '\u2022 doc.md');

    rmSync(folder, { recursive: true });
    writeFileSync(folder, 'not a folder'); // nowhere to write
    await app.key(window.id, 'ctrl+w');
    await answer(app, await newWindow(app, [window], 2), 'alt+s', 1);
    // The toast's second line says why, in plain words.
    await expect.poll(() => toast(page), { timeout: LONG }).toBe('Failed to save file | Part of the path is not a folder');
    // The save has answered, and failed: the window stays.
    expect(await saveOutcomes(page)).toEqual(['failed']);
    expect(await app.windows()).toHaveLength(1);
    expect(app.process.exitCode).toBeNull();

    rmSync(folder);
    mkdirSync(folder);
    writeFileSync(doc, 'Doc\n');
    await app.key(window.id, 'ctrl+w');
    const question = await newWindow(app, [window], 2);
    page.close();
    await answer(app, question, 'alt+w', 0);
    expect(await app.exited).toBe(0);
    expect(readFileSync(doc, 'utf8')).toBe('Doc\n');
  } finally {
    await app.stop();
  }
}, 180_000);

test('quitting with two edited documents asks once; Save saves both and the process ends', async () => {
  const home = freshHome();
  const [a, b] = [join(home, 'a.md'), join(home, 'b.md')];
  writeFileSync(a, 'A\n');
  writeFileSync(b, 'B\n');
  const app = await Tessel.launch(desktop(), { home, args: [a, b] });
  try {
    const windows = await app.waitForWindows(2, LONG);
    const pages = await app.pages(2);
    for (const p of pages) await shown(p);
    for (const w of windows) {
      await waitFor(async () => ['a.md', 'b.md'].includes((await windowTitle(app, w.id)) ?? ''), 'a file title', LONG);
      await app.key(w.id, 'ctrl+End');
      await app.type(w.id, '2');
      await waitFor(async () => (await windowTitle(app, w.id))?.startsWith('\u2022 '), 'edited', LONG);
    }
    for (const p of pages) p.close();
    await app.key(windows[0].id, 'ctrl+q');
    const question = await newWindow(app, windows, 3);
    await answer(app, question, 'alt+s', 0);
    expect(await app.exited).toBe(0);
    expect([readFileSync(a, 'utf8'), readFileSync(b, 'utf8')]).toEqual(['A2\n', 'B2\n']);
  } finally {
    await app.stop();
  }
}, 180_000);

test('Edited clears when undo returns to the file; Ctrl+S then writes nothing; a missing path becomes a new file', async () => {
  const home = freshHome();
  const file = join(home, 'same.md');
  writeFileSync(file, 'Same\n');
  const missing = join(home, 'missing.md');
  const app = await Tessel.launch(desktop(), { home, args: [file, missing] });
  try {
    const windows = await app.waitForWindows(2, LONG);
    const pages = await app.pages(2);
    for (const p of pages) await shown(p);
    const titles = await Promise.all(windows.map((w) => windowTitle(app, w.id)));
    const sameWindow = windows[titles.indexOf('same.md')] ?? windows[0];
    const inode = statSync(file).ino;
    await app.key(sameWindow.id, 'ctrl+End');
    await app.type(sameWindow.id, 'x');
    await waitForTitle(app, sameWindow.id, '\u2022 same.md');
    await app.key(sameWindow.id, 'ctrl+z');
    await waitForTitle(app, sameWindow.id, 'same.md');
    await app.key(sameWindow.id, 'ctrl+s');
    const outcomes = async () => (await Promise.all(pages.map(saveOutcomes))).flat();
    await expect.poll(outcomes, { timeout: LONG }).toEqual(['unchanged']);
    expect(statSync(file).ino).toBe(inode); // a save replaces the file; none happened

    // missing.md: an empty document titled after the path; the first save creates the file.
    const newWindow = windows.find((w) => w.id !== sameWindow.id)!;
    await waitForTitle(app, newWindow.id, 'missing.md');
    expect(existsSync(missing)).toBe(false);
    await app.type(newWindow.id, 'Fresh');
    await app.key(newWindow.id, 'ctrl+s');
    await expect.poll(() => (existsSync(missing) ? readFileSync(missing, 'utf8') : null), { timeout: LONG }).toBe('Fresh\n');
    for (const p of pages) p.close();
  } finally {
    await app.stop();
  }
}, 180_000);

test('the host tells why a file does not open, in words the page turns into the reason', async () => {
  const home = freshHome();
  const binary = join(home, 'picture.md');
  writeFileSync(binary, Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0, 0, 0, 13]));
  const latin1 = join(home, 'latin1.md');
  writeFileSync(latin1, Buffer.from('caf\xe9\n', 'latin1'));
  const folder = join(home, 'folder.md');
  mkdirSync(folder);
  const app = await Tessel.launch(desktop(), { home });
  try {
    await app.waitForWindows(1, LONG);
    const [page] = await app.pages(1);
    await shown(page);
    const cases: [string, string][] = [
      [binary, 'not a text file'],
      [latin1, 'not valid UTF-8'],
      [folder, 'is a folder'],
      [join(home, 'nothing.md'), 'no such file'],
    ];
    for (const [path, reason] of cases) {
      const reply = await hostCall(page, 'read_file', { path });
      expect(reply.ok).toBe(false);
      expect(openFailureReason(new HostError(reply.error!)), path).toBe(reason);
    }
    page.close();
  } finally {
    await app.stop();
  }
}, 180_000);

test('one window per file, and the window follows its file on disk', async () => {
  const home = freshHome();
  const file = join(home, 'watched.md');
  writeFileSync(file, 'One\n');
  const app = await Tessel.launch(desktop(), { home, args: [file] });
  try {
    const [window] = await app.waitForWindows(1, LONG);
    const [page] = await app.pages(1);
    await shown(page);
    await waitForTitle(app, window.id, 'watched.md');
    // The same path again, from a second launch: no second window. Another file launched after
    // it gets its window, and a second one for the same path would have come before it.
    expect((await app.launchAgain([file])).code).toBe(0);
    const other = join(home, 'other.md');
    writeFileSync(other, 'Other\n');
    expect((await app.launchAgain([other])).code).toBe(0);
    await waitFor(async () => (await app.windows()).some((w) => w.title === 'other.md'), 'the other file\'s window', LONG);
    expect((await app.windows()).map((w) => w.title).sort()).toEqual(['other.md', 'watched.md']);
    await app.key((await app.windows()).find((w) => w.title === 'other.md')!.id, 'ctrl+w');
    await app.waitForWindows(1, LONG);

    // Unedited: another program's change is reloaded in place, with a toast.
    writeFileSync(file, 'One\n\nTwo from outside\n');
    await expect.poll(() => editorText(page), { timeout: LONG }).toBe('OneTwo from outside');
    expect(await toast(page)).toBe('Reloaded watched.md: it changed on disk');
    expect(await windowTitle(app, window.id)).toBe('watched.md');

    // Edited: a bar offers the choice; Keep Mine lets the next save replace the file.
    await app.key(window.id, 'ctrl+End');
    await app.type(window.id, '!');
    await waitForTitle(app, window.id, '\u2022 watched.md');
    writeFileSync(file, 'Three\n');
    await waitFor(() => page.evaluate<boolean>(`!!document.querySelector('.disk-bar')`), 'the bar', LONG);
    expect(await editorText(page)).toBe('OneTwo from outside!');
    await page.evaluate(`([...document.querySelectorAll('.disk-bar button')].find((b) => b.textContent === 'Keep Mine').click(), true)`);
    await app.key(window.id, 'ctrl+s');
    await expect.poll(() => readFileSync(file, 'utf8'), { timeout: LONG }).toBe('One\n\nTwo from outside!\n');

    // A change between read and save: the save asks first, and Cancel leaves the file alone.
    await app.type(window.id, '?');
    await waitForTitle(app, window.id, '\u2022 watched.md');
    await waitFor(() => page.evaluate<boolean>(`!document.querySelector('.disk-bar')`), 'no bar', LONG);
    writeFileSync(file, 'Four\n');
    await waitFor(() => page.evaluate<boolean>(`!!document.querySelector('.disk-bar')`), 'the bar again', LONG);
    await app.key(window.id, 'ctrl+s');
    await answer(app, await newWindow(app, [window], 2), 'Escape', 1);
    expect(readFileSync(file, 'utf8')).toBe('Four\n');
    // Asked again, Replace writes this version, and with the two the same the bar goes.
    await app.key(window.id, 'ctrl+s');
    await answer(app, await newWindow(app, [window], 2), 'alt+r', 1);
    await expect.poll(() => readFileSync(file, 'utf8'), { timeout: LONG }).toBe('One\n\nTwo from outside!?\n');
    await waitFor(() => page.evaluate<boolean>(`!document.querySelector('.disk-bar')`), 'no bar once saved', LONG);
    await waitForTitle(app, window.id, 'watched.md');

    // Another program writing exactly what the edited window holds settles it too.
    await app.type(window.id, '#');
    await waitForTitle(app, window.id, '\u2022 watched.md');
    writeFileSync(file, 'One\n\nTwo from outside!?#\n');
    await waitForTitle(app, window.id, 'watched.md');
    expect(await page.evaluate<boolean>(`!document.querySelector('.disk-bar')`)).toBe(true);

    // Reload takes the file's text and drops the edit.
    await app.type(window.id, '%');
    await waitForTitle(app, window.id, '\u2022 watched.md');
    writeFileSync(file, 'Four\n');
    await waitFor(() => page.evaluate<boolean>(`!!document.querySelector('.disk-bar')`), 'the bar for the reload', LONG);
    await page.evaluate(`([...document.querySelectorAll('.disk-bar button')].find((b) => b.textContent === 'Reload').click(), true)`);
    await expect.poll(() => editorText(page), { timeout: LONG }).toBe('Four');
    await waitForTitle(app, window.id, 'watched.md');

    // Deleted: the title says so.
    rmSync(file);
    await waitForTitle(app, window.id, 'watched.md (deleted)');
    page.close();
  } finally {
    await app.stop();
  }
}, 180_000);
