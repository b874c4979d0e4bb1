// View → Source in the session page with real keys: the text shown is what a save writes,
// switching changes nothing, and an edit in either view changes only what was edited.
import { readFileSync } from 'node:fs';
import type { Page } from 'playwright-core';
import { describe, expect, test } from 'vitest';
import { DOCUMENT_PATH, useSessionPages } from '../testing/session-browser';

const { openDocument, openSession } = useSessionPages();

const documents = [
  'ui/markdown/fixtures/notes.md',
  'ui/markdown/fixtures/readme-csstype.md',
  'node_modules/marked/README.md',
  'node_modules/katex/README.md',
].map((path) => ({ name: path, markdown: readFileSync(path, 'utf8') }));

const sourceText = (page: Page) => page.evaluate(() => (document.querySelector('.cm-content') as unknown as { cmTile: { root: { view: { state: { sliceDoc(): string } } } } }).cmTile.root.view.state.sliceDoc());
const fileText = (page: Page) => page.evaluate((path) => window.host.files[path], DOCUMENT_PATH);
const writes = (page: Page) => page.evaluate(() => window.host.callsOf('write_file').length);
const edited = (page: Page) => page.evaluate(() => window.host.callsOf('set_document_edited').at(-1)?.edited);

async function toggle(page: Page, to: 'source' | 'formatted'): Promise<void> {
  await page.keyboard.press('Control+/');
  if (to === 'source') await page.waitForSelector('.source-paper:not([hidden]) .cm-editor');
  else await page.waitForSelector('.source-paper[hidden]', { state: 'attached' });
}

/** Ctrl+S, and the save's outcome once it settled. */
async function save(page: Page): Promise<string> {
  const before = await page.evaluate(() => performance.getEntriesByName('tessel:save').length);
  await page.keyboard.press('Control+s');
  await page.waitForFunction((n) => performance.getEntriesByName('tessel:save').length > n, before);
  return page.evaluate(() => (performance.getEntriesByName('tessel:save').at(-1) as PerformanceMark).detail as string);
}

describe.each(documents)('$name', ({ markdown }) => {
  test('switching both ways without an edit: the source is the file, and a save writes nothing', async () => {
    const { page, close } = await openDocument(markdown);
    await toggle(page, 'source');
    expect(await sourceText(page)).toBe(markdown);
    await toggle(page, 'formatted');
    expect(await save(page)).toBe('unchanged');
    expect(await writes(page)).toBe(0);
    expect(await edited(page)).toBe(false);
    await close();
  });

  test('one edit typed in the source: the file differs only there, and one undo takes it back', async () => {
    const { page, close } = await openDocument(markdown);
    await toggle(page, 'source');
    // At the end of the first line.
    await page.keyboard.press('Control+Home');
    await page.keyboard.press('End');
    await page.keyboard.type(' typed here');
    const firstLineEnd = markdown.search(/\r?\n/);
    const expected = `${markdown.slice(0, firstLineEnd)} typed here${markdown.slice(firstLineEnd)}`;
    await page.waitForFunction(() => window.host.callsOf('set_document_edited').at(-1)?.edited === true);
    expect(await save(page)).toBe('written');
    expect(await fileText(page)).toBe(expected);
    // Back in the formatted view: nothing more to save, and one undo is the whole source stretch.
    await toggle(page, 'formatted');
    expect(await save(page)).toBe('unchanged');
    await page.keyboard.press('Control+z');
    await page.waitForFunction(() => window.host.callsOf('set_document_edited').at(-1)?.edited === true);
    expect(await save(page)).toBe('written');
    expect(await fileText(page)).toBe(markdown);
    await close();
  });

  test('one edit in the formatted view, then the source: it shows that edit and every other line as the file has it', async () => {
    const { page, close } = await openDocument(markdown);
    // At the end of the first block that is a paragraph.
    await page.evaluate(() => {
      const editor = (document.querySelector('.wysiwyg-editor') as unknown as { editor: { state: { doc: { descendants(f: (n: { type: { name: string }; nodeSize: number }, pos: number) => boolean) : void } }; commands: { focus(): void; setTextSelection(pos: number): void } } }).editor;
      let at = -1;
      editor.state.doc.descendants((node, pos) => {
        if (at < 0 && node.type.name === 'paragraph') at = pos + node.nodeSize - 1;
        return at < 0;
      });
      editor.commands.focus();
      editor.commands.setTextSelection(at);
    });
    await page.keyboard.type(' Typed');
    await toggle(page, 'source');
    const shown = await sourceText(page);
    const limit = Math.min(shown.length, markdown.length);
    let start = 0;
    while (start < limit && shown[start] === markdown[start]) start++;
    let tail = 0;
    while (tail < limit - start && shown[shown.length - 1 - tail] === markdown[markdown.length - 1 - tail]) tail++;
    // The difference holds the typed text and stays inside the edited block.
    expect(shown.slice(start, shown.length - tail)).toContain('Typed');
    expect(markdown.slice(start, markdown.length - tail)).not.toMatch(/\n\s*\n/);
    await close();
  });
});

describe('the window around the source', () => {
  const file = '---\ntitle: Notes\n---\n\n# First\n\nSee [the site][s].\n\n## Second\n\nText.\n\n[s]: https://a.example\n';

  test('a link definition edited in the source is saved, and drafted while the source is shown', async () => {
    const { page, close } = await openDocument(file);
    await toggle(page, 'source');
    await page.evaluate(() => {
      const view = (document.querySelector('.cm-content') as unknown as { cmTile: { root: { view: { state: { doc: { toString(): string } }; dispatch(spec: unknown): void } } } }).cmTile.root.view;
      const at = view.state.doc.toString().indexOf('a.example');
      view.dispatch({ changes: { from: at, to: at + 1, insert: 'b' } });
    });
    const expected = file.replace('a.example', 'b.example');
    await page.waitForFunction((text) => window.host.draft() === text, expected);
    expect(await edited(page)).toBe(true);
    expect(await save(page)).toBe('written');
    expect(await fileText(page)).toBe(expected);
    await close();
  });

  test('the outline lists the source headings and a click moves the source caret there; find is the source view\'s own', async () => {
    const { page, close } = await openDocument(file);
    await toggle(page, 'source');
    await page.keyboard.press('Control+Shift+o');
    await page.waitForSelector('.outline-item');
    expect(await page.locator('.outline-item').allTextContents()).toEqual(['First', 'Second']);
    await page.locator('.outline-item', { hasText: 'Second' }).click();
    await page.keyboard.type('X');
    expect(await sourceText(page)).toBe(file.replace('## Second', 'X## Second'));
    await page.keyboard.press('Control+f');
    await page.waitForSelector('.cm-search');
    expect(await page.locator('.find-bar').count()).toBe(0);
    await close();
  });

  test('the caret lands in the same block at the nearest offset, both ways', async () => {
    const { page, close } = await openDocument('# Title\n\nSome **bold** words here.\n\nLast.\n');
    await page.evaluate(() => {
      const editor = (document.querySelector('.wysiwyg-editor') as unknown as { editor: { commands: { focus(): void; setTextSelection(pos: number): void } } }).editor;
      editor.commands.focus();
      // After "Some bold w": the heading's node takes 7 positions, then the paragraph opens.
      editor.commands.setTextSelection('# Title'.length + 1 + 'Some bold w'.length);
    });
    await toggle(page, 'source');
    await page.keyboard.type('|');
    expect(await sourceText(page)).toBe('# Title\n\nSome **bold** w|ords here.\n\nLast.\n');
    await toggle(page, 'formatted');
    await page.keyboard.type('^');
    expect(await page.locator('.wysiwyg-editor p').first().textContent()).toBe('Some bold w|^ords here.');
    await close();
  });
});

describe('the window\'s other parts while the source is shown', () => {
  const menu = (page: Page, command: string) => page.evaluate((c) => window.host.emit('menu-command', c), command);
  const counts = (page: Page) => page.locator('.status-counts').textContent();
  const toastText = (page: Page) => page.locator('.notification').last().textContent();

  test('the text starts as far below the sheet\'s top edge as the formatted text does', async () => {
    const { page, close } = await openDocument('First line.\n');
    const inset = (sheet: string, line: string) =>
      page.evaluate(
        ([s, l]) => document.querySelector(l)!.getBoundingClientRect().top - document.querySelector(s)!.getBoundingClientRect().top,
        [sheet, line],
      );
    const formatted = await inset('.paper', '.wysiwyg-editor p');
    await toggle(page, 'source');
    expect(Math.abs((await inset('.source-paper', '.cm-line')) - formatted)).toBeLessThanOrEqual(2);
    expect(formatted).toBeGreaterThan(40);
    await close();
  });

  test('a control character\'s symbol typed into the source is read back as text and saved as typed', async () => {
    const file = 'A\0B.\n\nNext.\n';
    const { page, close } = await openDocument(file);
    await toggle(page, 'source');
    await page.keyboard.press('Control+End');
    await page.keyboard.type('\u2400 typed');
    await toggle(page, 'formatted');
    expect(await page.locator('.wysiwyg-editor p').last().textContent()).toBe('Next. \u2400\ufe0e typed');
    expect(await save(page)).toBe('written');
    expect(await fileText(page)).toBe(`${file}\u2400 typed`);
    await close();
  });

  test('the counts follow the text typed, and its selection', async () => {
    const { page, close } = await openDocument('One two.\n');
    await expect.poll(() => counts(page)).toMatch(/^2 words/);
    await toggle(page, 'source');
    await page.keyboard.press('Control+End');
    await page.keyboard.type('\nThree *four* five.\n');
    await expect.poll(() => counts(page)).toMatch(/^5 words · 24 characters/);
    await page.keyboard.press('ArrowUp');
    await page.keyboard.press('Shift+End');
    // The text selected, as written.
    await expect.poll(() => counts(page)).toBe('3 words, 18 characters selected');
    await close();
  });

  test('an export takes in the text typed in the source', async () => {
    const { page, close } = await openSession({ init: { kind: 'file', path: DOCUMENT_PATH }, files: { [DOCUMENT_PATH]: '# Notes\n' }, dialogs: ['/docs/a.html'] });
    await toggle(page, 'source');
    await page.keyboard.press('Control+End');
    await page.keyboard.type('\nTyped in the source.\n');
    await menu(page, 'exportHtml');
    await page.waitForFunction(() => '/docs/a.html' in window.host.files, undefined, { timeout: 30_000 });
    expect(await page.evaluate(() => window.host.files['/docs/a.html'])).toContain('<p>Typed in the source.</p>');
    await close();
  });

  test('a new document named into a folder from the title saves the text typed in the source', async () => {
    const { page, close } = await openSession();
    await toggle(page, 'source');
    await page.keyboard.type('# Typed\n\nIn the source.');
    await page.locator('.titlebar-title-btn').click();
    await page.evaluate(() => window.host.dialogs.push('/notes'));
    await page.locator('.rename-popup-location').click();
    await expect.poll(() => page.locator('.rename-popup-location-name').textContent()).toBe('notes');
    await page.locator('#rename-name-input').fill('fresh');
    await page.locator('#rename-name-input').press('Enter');
    await expect.poll(() => page.evaluate(() => window.host.files['/notes/fresh.md'])).toBe('# Typed\n\nIn the source.\n');
    await close();
  });

  test('zoom, from the menu and by Ctrl+scroll over the text', async () => {
    const { page, close } = await openDocument('Text.\n');
    await toggle(page, 'source');
    await menu(page, 'zoomIn');
    await page.locator('.cm-content').hover();
    await page.keyboard.down('Control');
    await page.mouse.wheel(0, -100);
    await page.keyboard.up('Control');
    await expect.poll(() => page.evaluate(() => window.host.callsOf('set_zoom').map((args) => args.factor))).toEqual([1.1, 1.2]);
    await close();
  });

  test('Reload on the disk-change bar replaces the text shown, edits typed in it included', async () => {
    const { page, close } = await openDocument('# A\n\nMine.\n');
    await toggle(page, 'source');
    await page.keyboard.press('Control+End');
    await page.keyboard.type('Typed.');
    await page.waitForFunction(() => window.host.callsOf('set_document_edited').at(-1)?.edited === true);
    await page.evaluate((path) => {
      window.host.files[path] = '# A\n\nChanged outside.\n';
      window.host.emit('file-changed', null);
    }, DOCUMENT_PATH);
    await page.locator('.disk-bar-btn', { hasText: 'Reload' }).click();
    await expect.poll(() => sourceText(page)).toBe('# A\n\nChanged outside.\n');
    await expect.poll(() => edited(page)).toBe(false);
    expect(await toastText(page)).toMatch(/^Reloaded a\.md/);
    await close();
  });

  test('Edit → Undo from the menu undoes in the source view', async () => {
    const { page, close } = await openDocument('Text.\n');
    await toggle(page, 'source');
    await page.keyboard.press('Control+End');
    await page.keyboard.type('More.');
    // What the host's menu item does: a history input to the focused element.
    await page.evaluate(() => document.activeElement!.dispatchEvent(new InputEvent('beforeinput', { inputType: 'historyUndo', bubbles: true, cancelable: true })));
    await expect.poll(() => sourceText(page)).toBe('Text.\n');
    await close();
  });
});
