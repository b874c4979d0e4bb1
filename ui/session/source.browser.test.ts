// View → Source in the session page with real keys: the text shown is what a save writes,
// switching changes nothing, and an edit in either view changes only what was edited.
import { readFileSync } from 'node:fs';
import type { Page } from 'playwright-core';
import { describe, expect, test } from 'vitest';
import { DOCUMENT_PATH, useSessionPages } from '../testing/session-browser';

const { openDocument } = useSessionPages();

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
