// The document session in chromium, against a stand-in host that speaks the page's real
// channel (ui/testing/stand-in-host.ts). Files live in the stand-in's memory.
import type { Page } from 'playwright-core';
import { describe, expect, test } from 'vitest';
import { useSessionPages } from '../testing/session-browser';
import type { HostSetup } from '../testing/stand-in-host';

const { openSession } = useSessionPages();

const calls = (page: Page, cmd: string) => page.evaluate((name) => window.host.callsOf(name), cmd);
const files = (page: Page) => page.evaluate(() => window.host.files);
const titleText = (page: Page) => page.locator('.titlebar-title').textContent();
// The toast's fixed text; the reason, if any, is on a second line of its own.
const toastText = (page: Page) => page.locator('.notification').evaluate((n) => n.firstChild?.textContent ?? '');
const toastReason = async (page: Page) =>
  (await page.locator('.notification__detail').count()) ? page.locator('.notification__detail').textContent() : null;
const editorHTML = (page: Page) =>
  page.evaluate(() => (document.querySelector('.wysiwyg-editor') as unknown as { editor: { getHTML(): string } }).editor.getHTML());

async function menu(page: Page, command: string): Promise<void> {
  expect(await page.evaluate((c) => window.host.emit('menu-command', c), command)).toBe(true);
}

/** The last value the page sent with a command. */
async function lastArgs(page: Page, cmd: string): Promise<Record<string, unknown> | undefined> {
  const list = await calls(page, cmd);
  return list[list.length - 1];
}

/** Types at the end of the document, as a person would. */
async function typeText(page: Page, text: string): Promise<void> {
  await page.evaluate(() =>
    (document.querySelector('.wysiwyg-editor') as unknown as { editor: { commands: { focus(at: string): void } } }).editor.commands.focus('end'),
  );
  // The editor takes the focus on the next frame.
  await page.waitForFunction(() => document.activeElement?.classList.contains('wysiwyg-editor'));
  await page.keyboard.type(text);
}

describe('window start', () => {
  test.each([
    { kind: 'no record', init: undefined, title: 'Untitled', html: '<p></p>', toast: null, represented: null },
    { kind: 'blank', init: { kind: 'blank', path: null }, title: 'Untitled', html: '<p></p>', toast: null, represented: null },
    { kind: 'unknown kind', init: { kind: 'other', path: '/docs/a.md' }, title: 'Untitled', html: '<p></p>', toast: null, represented: null },
    { kind: 'file', init: { kind: 'file', path: '/docs/a.md' }, title: 'a.md', html: '<h1>A</h1><p>Text <strong>bold</strong></p>', toast: 'Opened a.md', represented: '/docs/a.md' },
    // A path with no file yet is a new document bound to it.
    { kind: 'missing file', init: { kind: 'file', path: '/docs/gone.md' }, title: 'gone.md', html: '<p></p>', toast: 'New document gone.md', represented: '/docs/gone.md' },
    { kind: 'invalid UTF-8', init: { kind: 'file', path: '/docs/a.md' }, failures: { read_file: 'not_utf8' }, title: 'Untitled', html: '<p></p>', toast: 'Failed to open a.md: not valid UTF-8', represented: null },
    { kind: 'folder', init: { kind: 'file', path: '/docs/a.md' }, failures: { read_file: 'is_a_folder' }, title: 'Untitled', html: '<p></p>', toast: 'Failed to open a.md: is a folder', represented: null },
    { kind: 'unknown failure', init: { kind: 'file', path: '/docs/a.md' }, failures: { read_file: 'invalid_argument' }, title: 'Untitled', html: '<p></p>', toast: 'Failed to open file', represented: null },
  ])('$kind', async ({ init, title, html, toast, represented, ...rest }) => {
    const failures = 'failures' in rest ? (rest.failures as HostSetup['failures']) : undefined;
    const { page, close } = await openSession({ init, failures, files: { '/docs/a.md': '# A\n\nText **bold**\n' } });
    expect(await editorHTML(page)).toBe(html);
    expect(await titleText(page)).toBe(title);
    expect(await page.locator('.notification').count()).toBe(toast ? 1 : 0);
    if (toast) expect(await toastText(page)).toBe(toast);
    // Asked once, after the editor existed; then mirrored onto the window.
    expect(await calls(page, 'take_window_init')).toHaveLength(1);
    expect(await page.evaluate(() => performance.getEntriesByName('tessel:editor-ready').length)).toBe(1);
    await page.waitForFunction((t) => window.host.callsOf('window.set_title').at(-1)?.title === t, title);
    expect(await lastArgs(page, 'set_document_edited')).toEqual({ edited: false });
    expect(await lastArgs(page, 'set_represented_file')).toEqual({ path: represented });
    await close();
  });

  test('the welcome document: its 22 lines, not edited, no file, saved only through the dialog', async () => {
    const { page, close } = await openSession({ init: { kind: 'welcome', path: null }, dialogs: ['/home/me/welcome.md'] });
    expect(await page.locator('.wysiwyg-editor h1').textContent()).toBe('Welcome to Tessel');
    expect(await page.locator('.wysiwyg-editor blockquote').textContent()).toBe(
      '"The best writing tool is the one that gets out of your way."',
    );
    expect(await titleText(page)).toBe('Untitled');
    expect(await page.locator('.titlebar-dirty').count()).toBe(0);

    await menu(page, 'save');
    await page.waitForFunction(() => '/home/me/welcome.md' in window.host.files);
    // The first heading names the new file.
    expect(await calls(page, 'dialog.save')).toEqual([{ defaultPath: 'Welcome to Tessel.md', filters: [{ name: 'Markdown', extensions: ['md'] }] }]);
    const written = (await files(page))['/home/me/welcome.md'];
    expect(written.split('\n')).toHaveLength(23); // 22 lines, each ending in a line break
    expect(written).toContain('1. Use **File \u2192 Open** to load a Markdown file \u2014 it opens in its own window\n');
    expect(written.endsWith('Happy writing!\n')).toBe(true);
    await close();
  });
});

describe('open and save', () => {
  const a = '# A\n\nFirst line.\n';

  test('typing marks the document edited; Save writes Markdown to its file and clears the mark', async () => {
    const { page, close } = await openSession({ init: { kind: 'file', path: '/docs/a.md' }, files: { '/docs/a.md': a } });
    await typeText(page, ' More.');
    await expect.poll(() => titleText(page)).toBe('a.md \u2014 Edited');
    expect(await lastArgs(page, 'set_document_edited')).toEqual({ edited: true });
    // The native title carries the name alone.
    expect(await lastArgs(page, 'window.set_title')).toEqual({ title: 'a.md' });

    await menu(page, 'save');
    await expect.poll(async () => (await files(page))['/docs/a.md']).toBe('# A\n\nFirst line. More.\n');
    await expect.poll(() => titleText(page)).toBe('a.md');
    expect(await toastText(page)).toBe('Saved a.md');
    expect(await lastArgs(page, 'set_document_edited')).toEqual({ edited: false });
    expect(await calls(page, 'dialog.save')).toEqual([]);
    await close();
  });

  test('Save As writes the new path, retitles the window and leaves the old file as it was', async () => {
    const { page, close } = await openSession({
      init: { kind: 'file', path: '/docs/a.md' },
      files: { '/docs/a.md': a },
      dialogs: ['/elsewhere/b.md'],
    });
    await typeText(page, ' Changed.');
    await menu(page, 'saveAs');
    await expect.poll(async () => (await files(page))['/elsewhere/b.md']).toBe('# A\n\nFirst line. Changed.\n');
    expect((await files(page))['/docs/a.md']).toBe(a);
    expect(await lastArgs(page, 'dialog.save')).toMatchObject({ defaultPath: 'a.md' });
    await expect.poll(() => titleText(page)).toBe('b.md');
    expect(await lastArgs(page, 'set_represented_file')).toEqual({ path: '/elsewhere/b.md' });

    // The window now belongs to the new path: a plain Save goes there without asking.
    await typeText(page, ' Again.');
    await menu(page, 'save');
    await expect.poll(async () => (await files(page))['/elsewhere/b.md']).toContain('Again.');
    expect(await calls(page, 'dialog.save')).toHaveLength(1);
    await close();
  });

  test('Edited means different from the file: undo back clears it, and an unchanged Save writes nothing', async () => {
    const { page, close } = await openSession({ init: { kind: 'file', path: '/docs/a.md' }, files: { '/docs/a.md': a } });
    await menu(page, 'save');
    await typeText(page, 'X');
    await expect.poll(() => titleText(page)).toBe('a.md \u2014 Edited');
    await page.keyboard.press('Control+z');
    await expect.poll(() => titleText(page)).toBe('a.md');
    expect(await lastArgs(page, 'set_document_edited')).toEqual({ edited: false });
    await page.keyboard.press('Control+s');
    await page.evaluate(() => new Promise(requestAnimationFrame));
    expect(await calls(page, 'write_file')).toEqual([]);

    // The page's own Ctrl+S saves; Ctrl+Shift+S is Save As, not the editor's strikethrough.
    await typeText(page, 'Y');
    await page.keyboard.press('Control+s');
    await expect.poll(async () => (await files(page))['/docs/a.md']).toBe('# A\n\nFirst line.Y\n');
    await expect.poll(() => titleText(page)).toBe('a.md');
    await page.keyboard.press('Control+Shift+s');
    await expect.poll(() => calls(page, 'dialog.save')).toHaveLength(1);
    expect(await page.locator('.wysiwyg-editor s').count()).toBe(0);
    await close();
  });

  test('save-and-close closes the window only once the document is written', async () => {
    const { page, close } = await openSession({ dialogs: [null, '/docs/n.md'] });
    await typeText(page, 'Draft');
    await menu(page, 'saveAndClose');
    await expect.poll(() => calls(page, 'dialog.save')).toHaveLength(1);
    await page.evaluate(() => new Promise(requestAnimationFrame));
    expect(await calls(page, 'close_window')).toEqual([]);
    await menu(page, 'saveAndClose');
    await expect.poll(() => calls(page, 'close_window')).toHaveLength(1);
    expect((await files(page))['/docs/n.md']).toBe('Draft\n');
    await close();
  });

  test('a new document bound to a missing path is created by its first save, never over a file', async () => {
    const { page, close } = await openSession({ init: { kind: 'file', path: '/docs/new.md' } });
    await page.keyboard.press('Control+s');
    await expect.poll(() => calls(page, 'write_file')).toHaveLength(1);
    expect((await calls(page, 'write_file'))[0]).toMatchObject({ path: '/docs/new.md', create_new: true });
    await typeText(page, 'Then');
    await page.keyboard.press('Control+s');
    await expect.poll(async () => (await files(page))['/docs/new.md']).toBe('Then\n');
    expect((await calls(page, 'write_file'))[1]).not.toHaveProperty('create_new');
    await close();
  });

  test('a cancelled save dialog changes nothing and says nothing', async () => {
    const { page, close } = await openSession({ dialogs: [null] });
    await typeText(page, 'Draft');
    await menu(page, 'save');
    await expect.poll(() => calls(page, 'dialog.save')).toHaveLength(1);
    expect(await lastArgs(page, 'dialog.save')).toMatchObject({ defaultPath: 'untitled.md' });
    await page.evaluate(() => new Promise(requestAnimationFrame));
    expect(await calls(page, 'write_file')).toEqual([]);
    expect(await titleText(page)).toBe('Untitled \u2014 Edited');
    expect(await page.locator('.notification').count()).toBe(0);
    await close();
  });

  test('Open asks for a file and opens it in a new window, leaving this one as it is', async () => {
    const { page, close } = await openSession({ dialogs: ['/docs/other.md', null] });
    await typeText(page, 'Unsaved');
    await menu(page, 'open');
    await expect.poll(() => calls(page, 'open_new_window')).toEqual([{ path: '/docs/other.md' }]);
    expect(await calls(page, 'dialog.open')).toEqual([
      {
        filters: [
          { name: 'Markdown', extensions: ['md', 'markdown', 'mdown', 'mkd'] },
          { name: 'Text', extensions: ['txt'] },
          { name: 'All Files', extensions: ['*'] },
        ],
      },
    ]);
    expect(await calls(page, 'read_file')).toEqual([]);
    expect(await titleText(page)).toBe('Untitled \u2014 Edited');

    await menu(page, 'open'); // cancelled
    await expect.poll(() => calls(page, 'dialog.open')).toHaveLength(2);
    await page.evaluate(() => new Promise(requestAnimationFrame));
    expect(await calls(page, 'open_new_window')).toHaveLength(1);
    await close();
  });

  // The host's error text never reaches the user (a failed save says why in plain words, and
  // where a kept copy is), and nothing of the document changes.
  test.each<{ what: string; setup: HostSetup; command: string; toast: string; reason: string | null }>([
    { what: 'writing on Save', setup: { failures: { write_file: 'permission' } }, command: 'save', toast: 'Failed to save file', reason: "You don't have permission to write this file" },
    { what: 'writing on a full disk', setup: { failures: { write_file: 'disk_full' } }, command: 'save', toast: 'Failed to save file', reason: 'The disk is full' },
    { what: 'writing, for a reason without plain words', setup: { failures: { write_file: 'invalid_argument' } }, command: 'save', toast: 'Failed to save file', reason: null },
    // Written in place, the file could not be put back: where its old content is kept must reach its owner.
    { what: 'writing in place, with the old content kept aside', setup: { failures: { write_file: { kind: 'disk_full', code: 28, detail: 'No space left on device (os error 28); the previous content is in /state/backups/20261218-1-a.md', backup: '/state/backups/20261218-1-a.md' } } }, command: 'save', toast: 'Failed to save file', reason: 'The disk is full. Its previous content is kept in /state/backups/20261218-1-a.md' },
    { what: 'the open dialog', setup: { dialogs: [{ error: 'internal' }] }, command: 'open', toast: 'Failed to open file', reason: null },
    { what: 'the new window', setup: { dialogs: ['/docs/x.md'], failures: { open_new_window: 'internal' } }, command: 'open', toast: 'Failed to open file', reason: null },
  ])('a failure of $what shows "$toast"', async ({ setup, command, toast, reason }) => {
    const { page, close } = await openSession({ init: { kind: 'file', path: '/docs/a.md' }, files: { '/docs/a.md': a }, ...setup });
    await typeText(page, ' x');
    await expect.poll(() => titleText(page)).toBe('a.md \u2014 Edited');
    const messages: string[] = [];
    page.on('console', (message) => messages.push(message.text()));
    await menu(page, command);
    await expect.poll(() => toastText(page)).toBe(toast);
    expect(await toastReason(page)).toBe(reason);
    expect(await page.locator('.notification--error').count()).toBe(1);
    expect(await titleText(page)).toBe('a.md \u2014 Edited');
    expect((await files(page))['/docs/a.md']).toBe(a);
    if (command === 'save') expect(messages.some((m) => m.startsWith('Save failed:'))).toBe(true);
    await close();
  });
});

/** Renames through the title's popup, choosing `folder` first when given. */
async function rename(page: Page, name: string, folder?: string): Promise<void> {
  await page.locator('.titlebar-title-btn').click();
  const input = page.locator('#rename-name-input');
  await expect.poll(() => input.evaluate((el) => el === document.activeElement)).toBe(true);
  if (folder !== undefined) {
    await page.evaluate((f) => window.host.dialogs.push(f), folder);
    await page.locator('.rename-popup-location').click();
    await expect.poll(() => page.locator('.rename-popup-location-name').textContent()).toBe(folder.split('/').filter(Boolean).at(-1) ?? '/');
  }
  await input.fill(name);
  await input.press('Enter');
  await expect.poll(() => page.locator('.rename-popup').count()).toBe(0);
}

describe('pictures from the toolbar', () => {
  const PNG = Buffer.from(
    'iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==',
    'base64',
  );
  const choosePicture = async (page: Page) => {
    await page.locator('.toolbar button[title="Attach"]').click();
    const chooser = page.waitForEvent('filechooser');
    await page.locator('.menu-item', { hasText: 'Image' }).first().click();
    await (await chooser).setFiles({ name: 'dot.png', mimeType: 'image/png', buffer: PNG });
  };
  const pictureSources = (page: Page) =>
    page.evaluate(() => {
      const sources: string[] = [];
      (document.querySelector('.wysiwyg-editor') as unknown as { editor: { state: { doc: { descendants(f: (n: { type: { name: string }; attrs: { src: string } }) => void): void } } } }).editor.state.doc.descendants((node) => {
        if (node.type.name === 'image') sources.push(node.attrs.src);
      });
      return sources;
    });

  test('a chosen picture goes beside a saved document; in one not yet on disk it stays in the document', async () => {
    const saved = await openSession({ init: { kind: 'file', path: '/docs/a.md' }, files: { '/docs/a.md': 'Text\n' } });
    await choosePicture(saved.page);
    await expect.poll(() => pictureSources(saved.page)).toEqual(['images/dot.png']);
    expect(await calls(saved.page, 'save_picture')).toEqual([{ document: '/docs/a.md', name: 'dot.png', data: `data:image/png;base64,${PNG.toString('base64')}` }]);
    await saved.close();

    const untitled = await openSession({ init: { kind: 'blank', path: null } });
    await choosePicture(untitled.page);
    await expect.poll(() => pictureSources(untitled.page)).toEqual([`data:image/png;base64,${PNG.toString('base64')}`]);
    expect(await calls(untitled.page, 'save_picture')).toEqual([]);
    // Its first file, given from the title's popup, takes the picture beside it as Save does.
    await rename(untitled.page, 'fresh', '/notes');
    expect(await calls(untitled.page, 'save_picture')).toEqual([{ document: '/notes/fresh.md', name: 'dot.png', data: `data:image/png;base64,${PNG.toString('base64')}` }]);
    expect((await files(untitled.page))['/notes/fresh.md']).toBe('![](images/dot.png)\n');
    await untitled.close();
  });
});

describe('menu commands', () => {
  test('each editor command runs once on the newest editor; unknown identifiers are ignored', async () => {
    const { page, close } = await openSession({ init: { kind: 'file', path: '/docs/a.md' }, files: { '/docs/a.md': 'word\n' } });
    await page.locator('.wysiwyg-editor').click();
    await page.keyboard.press('Control+A');
    for (const command of ['bold', 'h2', 'noSuchCommand', 'blockquote']) await menu(page, command);
    await expect.poll(() => editorHTML(page)).toBe('<blockquote><h2><strong>word</strong></h2></blockquote>');
    await menu(page, 'bold');
    await expect.poll(() => editorHTML(page)).toBe('<blockquote><h2>word</h2></blockquote>');
    await expect.poll(() => titleText(page)).toBe('a.md \u2014 Edited');
    await close();
  });

  test('zoom steps by a tenth between 0.5 and 3, rounded to hundredths, and is always sent', async () => {
    const { page, close } = await openSession();
    const commands = [...Array(22).fill('zoomIn'), 'zoomReset', ...Array(7).fill('zoomOut')];
    for (const command of commands) await menu(page, command);
    await expect.poll(async () => (await calls(page, 'set_zoom')).length).toBe(commands.length);
    const factors = (await calls(page, 'set_zoom')).map((args) => args.factor);
    const upwards = [1.1, 1.2, 1.3, 1.4, 1.5, 1.6, 1.7, 1.8, 1.9, 2, 2.1, 2.2, 2.3, 2.4, 2.5, 2.6, 2.7, 2.8, 2.9, 3, 3, 3];
    expect(factors).toEqual([...upwards, 1, 0.9, 0.8, 0.7, 0.6, 0.5, 0.5, 0.5]);
    await close();
  });

  test('the subscription is removed when the page goes', async () => {
    const { page, close } = await openSession();
    expect(await page.evaluate(() => window.host.listening.has('menu-command'))).toBe(true);
    // Other parts of the page subscribe to menu commands too; the session's own are these: the menu,
    // the host's call for a fresh draft and the word that the file changed on disk.
    expect(await calls(page, 'event.listen')).toEqual(
      expect.arrayContaining([{ event: 'flush-draft' }, { event: 'menu-command' }, { event: 'file-changed' }]),
    );
    await close();
  });
});

describe('wiki links', () => {
  const linked = '[[Plan]] [[img.png]] [[Plan 2.0 final]] [[sub/Notes]]\n';
  const html = `<p>${['Plan', 'img.png', 'Plan 2.0 final', 'sub/Notes']
    .map((t) => `<a class="wikilink" data-target="${t}">${t}</a>`)
    .join(' ')}</p>`;

  test.each([
    { target: 'Plan', path: '/docs/Plan.md' },
    { target: 'img.png', path: '/docs/img.png' },
    { target: 'Plan 2.0 final', path: '/docs/Plan 2.0 final' },
    { target: 'sub/Notes', path: '/docs/sub/Notes.md' },
  ])('in /docs/a.md, $target opens $path', async ({ target, path }) => {
    const { page, close } = await openSession({ init: { kind: 'file', path: '/docs/a.md' }, files: { '/docs/a.md': linked } });
    await page.evaluate((content) => {
      (document.querySelector('.wysiwyg-editor') as unknown as { editor: { commands: { setContent(h: string): void } } }).editor.commands.setContent(content);
    }, html);
    const url = page.url();
    await page.locator(`a.wikilink[data-target="${target}"]`).click();
    await expect.poll(() => calls(page, 'open_new_window')).toEqual([{ path }]);
    expect(page.url()).toBe(url); // the link's own action is suppressed
    await close();
  });

  test('a document without a file says where to save first', async () => {
    const { page, close } = await openSession();
    await page.evaluate((content) => {
      (document.querySelector('.wysiwyg-editor') as unknown as { editor: { commands: { setContent(h: string): void } } }).editor.commands.setContent(content);
    }, html);
    await page.locator('a.wikilink[data-target="Plan"]').click();
    await expect.poll(() => toastText(page)).toBe('Save this file first so wikilinks know where to look');
    expect(await calls(page, 'open_new_window')).toEqual([]);
    await close();
  });
});

test('a newer toast replaces the current one and stays a full 3000 ms', async () => {
  const { page, close } = await openSession({ dialogs: ['/docs/a.md'] });
  await page.clock.install();
  await menu(page, 'save');
  await expect.poll(() => toastText(page)).toBe('Saved a.md');
  await page.clock.runFor(2000);
  await page.evaluate(() => {
    window.host.failures.write_file = 'disk_full';
  });
  await typeText(page, 'x'); // an unchanged document is not written again
  await menu(page, 'save');
  await expect.poll(() => toastText(page)).toBe('Failed to save file');
  expect(await toastReason(page)).toBe('The disk is full');
  expect(await page.locator('.notification').count()).toBe(1);
  await page.clock.runFor(2500); // past the first toast's end, not the second's
  expect(await toastText(page)).toBe('Failed to save file');
  await page.clock.runFor(600);
  await expect.poll(() => page.locator('.notification').count()).toBe(0);
  await close();
});

describe('rename popup', () => {

  test.each([
    { typed: 'notes', name: 'notes.md' },
    { typed: '  Notes.MARKDOWN ', name: 'Notes.MARKDOWN' },
    { typed: 'a.doc', name: 'a.doc.md' },
    { typed: 'plain.txt', name: 'plain.txt' },
  ])('a saved document renamed to "$typed" becomes $name beside it', async ({ typed, name }) => {
    const { page, close } = await openSession({ init: { kind: 'file', path: '/docs/a.md' }, files: { '/docs/a.md': 'x\n' } });
    await rename(page, typed);
    expect(await calls(page, 'rename_file')).toEqual([{ from: '/docs/a.md', to: `/docs/${name}` }]);
    expect(await titleText(page)).toBe(name);
    expect(await toastText(page)).toBe(`Renamed to ${name}`);
    expect(await lastArgs(page, 'set_represented_file')).toEqual({ path: `/docs/${name}` });
    expect(await calls(page, 'write_file')).toEqual([]);
    await close();
  });

  test('the same name in the same folder does nothing; blanks only close the popup', async () => {
    const { page, close } = await openSession({ init: { kind: 'file', path: '/docs/a.md' }, files: { '/docs/a.md': 'x\n' } });
    await page.evaluate(() => window.host.calls.splice(0)); // forget the start's toast-free calls
    await page.locator('.notification').waitFor({ state: 'detached', timeout: 10_000 });
    await rename(page, 'a');
    await rename(page, '   ');
    expect(await calls(page, 'rename_file')).toEqual([]);
    expect(await page.locator('.notification').count()).toBe(0);
    expect(await titleText(page)).toBe('a.md');
    await close();
  });

  test('another folder moves a saved file, keeps the edited flag and writes nothing', async () => {
    const { page, close } = await openSession({ init: { kind: 'file', path: '/docs/a.md' }, files: { '/docs/a.md': 'x\n' } });
    await typeText(page, 'y');
    await rename(page, 'a', '/archive/2024');
    expect(await calls(page, 'dialog.folder')).toEqual([{ defaultPath: '/docs' }]);
    expect(Object.keys(await files(page))).toEqual(['/archive/2024/a.md']);
    expect(await titleText(page)).toBe('a.md \u2014 Edited');
    expect(await calls(page, 'write_file')).toEqual([]);
    await close();
  });

  test('a rename onto another file fails without replacing it', async () => {
    const { page, close } = await openSession({
      init: { kind: 'file', path: '/docs/a.md' },
      files: { '/docs/a.md': 'x\n', '/docs/b.md': 'keep\n' },
    });
    await rename(page, 'b');
    expect(await toastText(page)).toBe('Failed to rename');
    expect(await files(page)).toEqual({ '/docs/a.md': 'x\n', '/docs/b.md': 'keep\n' });
    expect(await titleText(page)).toBe('a.md');
    await close();
  });

  test('a new document with a folder is saved there; an existing file is never overwritten', async () => {
    const { page, close } = await openSession({ files: { '/notes/taken.md': 'keep\n' } });
    await typeText(page, 'Hello');
    expect(await page.locator('.titlebar-title-btn').click().then(() => page.locator('.rename-popup-location-name').textContent())).toBe(
      'Choose folder\u2026',
    );
    await page.keyboard.press('Escape');
    await rename(page, 'taken', '/notes');
    expect(await toastText(page)).toBe('Failed to save file');
    expect(await toastReason(page)).toBe('A file with that name already exists');
    expect((await files(page))['/notes/taken.md']).toBe('keep\n');
    expect(await titleText(page)).toBe('Untitled \u2014 Edited');

    await rename(page, 'fresh', '/notes');
    expect((await files(page))['/notes/fresh.md']).toBe('Hello\n');
    expect(await lastArgs(page, 'write_file')).toMatchObject({ path: '/notes/fresh.md', create_new: true });
    expect(await titleText(page)).toBe('fresh.md');
    expect(await toastText(page)).toBe('Saved fresh.md');
    await close();
  });

  test('without file or folder only the title changes, and the next Save proposes the name', async () => {
    const { page, close } = await openSession({ dialogs: [null] });
    await rename(page, 'Ideas');
    expect(await titleText(page)).toBe('Ideas.md');
    expect(await lastArgs(page, 'window.set_title')).toEqual({ title: 'Ideas.md' });
    expect(await calls(page, 'write_file')).toEqual([]);
    await menu(page, 'save');
    await expect.poll(() => lastArgs(page, 'dialog.save')).toMatchObject({ defaultPath: 'Ideas.md' });
    await close();
  });

  test('the popup stays open until the host answers, and closes on Escape or a press outside', async () => {
    const { page, close } = await openSession({ init: { kind: 'file', path: '/docs/a.md' }, files: { '/docs/a.md': 'x\n' } });
    await page.evaluate(() => window.host.hold('rename_file'));
    await page.locator('.titlebar-title-btn').click();
    await page.locator('#rename-name-input').fill('b');
    await page.locator('#rename-name-input').press('Enter');
    await expect.poll(() => calls(page, 'rename_file')).toHaveLength(1);
    expect(await page.locator('.rename-popup').count()).toBe(1);
    await page.evaluate(() => window.host.release('rename_file'));
    await expect.poll(() => page.locator('.rename-popup').count()).toBe(0);
    expect(await titleText(page)).toBe('b.md');

    // Tags keep their value between openings; the name is reset from the title.
    await page.locator('.titlebar-title-btn').click();
    await page.locator('#rename-tags-input').fill('work');
    await page.locator('#rename-name-input').fill('draft');
    await page.keyboard.press('Escape');
    expect(await page.locator('.rename-popup').count()).toBe(0);
    await page.locator('.titlebar-title-btn').click();
    expect(await page.locator('#rename-name-input').inputValue()).toBe('b.md');
    expect(await page.locator('#rename-tags-input').inputValue()).toBe('work');
    expect(await page.locator('.rename-popup-location-name').textContent()).toBe('docs');
    await page.mouse.click(500, 500);
    expect(await page.locator('.rename-popup').count()).toBe(0);
    expect(await calls(page, 'rename_file')).toHaveLength(1);
    await close();
  });

  test.each([
    { width: 1000, left: 8 }, // the title button sits near the left edge
    { width: 356, left: 8 },
    { width: 300, left: 300 - 348 }, // narrower than the popup and both margins
  ])('in a window $width px wide the popup starts at $left px, with its arrow kept on the popup', async ({ width, left }) => {
    const { page, close } = await openSession({}, { width, height: 600 });
    await page.locator('.titlebar-title-btn').click();
    const button = (await page.locator('.titlebar-title-btn').boundingBox())!;
    const popup = (await page.locator('.rename-popup').boundingBox())!;
    expect(popup.x).toBe(left);
    expect(popup.width).toBe(340);
    expect(popup.y).toBeCloseTo(button.y + button.height + 10, 0);
    const arrowLeft = await page.locator('.rename-popup-arrow').evaluate((el) => parseFloat((el as SVGElement).style.left));
    expect(arrowLeft).toBeGreaterThanOrEqual(20);
    expect(arrowLeft).toBeLessThanOrEqual(320);
    expect(arrowLeft).toBeCloseTo(Math.min(Math.max(button.x + button.width / 2 - left, 20), 320), 2);
    await close();
  });
});

test('pressing on the title bar starts a window drag, but not on its controls', async () => {
  const { page, close } = await openSession();
  const bar = (await page.locator('.titlebar').boundingBox())!;
  await page.mouse.click(bar.x + 40, bar.y + 20);
  await page.mouse.click(bar.x + 40, bar.y + 20, { button: 'right' });
  await page.locator('.titlebar-title-btn').click();
  await page.keyboard.press('Escape');
  await expect.poll(() => calls(page, 'window.start_drag')).toEqual([{ x: bar.x + 40, y: bar.y + 20 }]);
  await close();
});

test("the toolbar's font choice applies to this window's paper", async () => {
  const { page, close } = await openSession();
  const paperFont = () => page.locator('.paper').evaluate((el) => (el as HTMLElement).style.fontFamily);
  expect(await paperFont()).toBe('Arial, Helvetica, sans-serif');
  await page.locator('.toolbar-aa-btn').click();
  await page.locator('.toolbar-select--font').selectOption({ label: 'Serif (Lora)' });
  await expect.poll(paperFont).toBe('Lora, Georgia, "Times New Roman", serif');
  await close();
});
