import type { Page } from 'playwright-core';
import { afterAll, afterEach, beforeAll, describe, expect, test } from 'vitest';
import { boxOf, html, select, startToolbarPages, type ToolbarPages } from '../testing/toolbar-session';
import { FONTS } from './toolbar-state';
import { EMBED_CASES } from '../testing/embed-cases';

let pages: ToolbarPages;
let page: Page;

beforeAll(async () => {
  pages = await startToolbarPages();
});

afterEach(async () => {
  await page?.close();
});

afterAll(async () => {
  await pages?.close();
});

const button = (title: string) => page.locator(`.toolbar button[title="${title}"]`);
const item = (label: string) => page.locator('.menu-item', { hasText: label }).first();
const labelsOf = (selector: string) =>
  page.locator(selector).evaluateAll((elements) => elements.map((element) => element.textContent));
const popupCount = () => page.locator('.menu-popup, .aa-popup').count();

describe('toolbar buttons', () => {
  test('six groups of typed buttons with their titles, in order', async () => {
    page = await pages.open('<p>text</p>');
    const groups = await page.locator('.toolbar > .toolbar-group').evaluateAll((elements) =>
      elements.map((group) =>
        [...group.querySelectorAll('button')].map((b) => `${b.type}:${b.className}:${b.title}`),
      ),
    );
    expect(groups).toEqual([
      ['button:toolbar-btn toolbar-block-btn:Block type'],
      [
        'button:toolbar-btn:Bold (Ctrl+B)',
        'button:toolbar-btn:Italic (Ctrl+I)',
        'button:toolbar-btn:Underline (Ctrl+U)',
        'button:toolbar-btn:Highlight (==text==)',
      ],
      ['button:toolbar-btn toolbar-aa-btn:Text formatting'],
      ['button:toolbar-btn toolbar-lists-btn:Lists'],
      ['button:toolbar-btn toolbar-attach-btn:Attach'],
      ['button:toolbar-btn toolbar-table-btn:Insert Table'],
    ]);
    // Every icon is our own 16 × 16 drawing on a 24-unit grid.
    const icons = await page.locator('.toolbar svg.icon').evaluateAll((svgs) =>
      svgs.map((svg) => `${svg.getAttribute('width')}x${svg.getAttribute('height')} ${svg.getAttribute('viewBox')}`),
    );
    expect(new Set(icons)).toEqual(new Set(['16x16 0 0 24 24']));
    expect(await page.locator('.toolbar-aa-label').textContent()).toBe('Aa');
  });

  test('mark buttons toggle their mark and show it as active', async () => {
    page = await pages.open('<p>some words</p>');
    await select(page, 'some');
    await button('Bold (Ctrl+B)').click();
    await button('Highlight (==text==)').click();
    expect(await html(page)).toBe('<p><strong><mark>some</mark></strong> words</p>');
    await expect.poll(() => button('Bold (Ctrl+B)').getAttribute('class')).toContain('toolbar-btn--active');
    expect(await button('Italic (Ctrl+I)').getAttribute('class')).not.toContain('toolbar-btn--active');
    await select(page, 'words', 'end');
    await expect.poll(() => button('Bold (Ctrl+B)').getAttribute('class')).not.toContain('toolbar-btn--active');
  });

  test('block label follows the cursor and the block menu ticks the current type', async () => {
    page = await pages.open('<h2>Title</h2><ul><li><p>item</p></li></ul><pre><code>code</code></pre>');
    await select(page, 'Title', 'start');
    await expect.poll(() => page.locator('.toolbar-block-label').textContent()).toBe('Heading 2');
    await button('Block type').click();
    expect(await button('Block type').getAttribute('class')).toContain('toolbar-btn--active');
    expect(await labelsOf('.menu-popup .menu-item')).toEqual([
      'Paragraph', 'Heading 1', '✓Heading 2', 'Heading 3', 'Heading 4', 'Heading 5', 'Heading 6',
    ]);
    expect(await page.locator('.menu-item--active').textContent()).toBe('✓Heading 2');
    await item('Heading 2').click();
    expect(await popupCount()).toBe(0);
    expect(await html(page)).toMatch(/^<p>Title<\/p>/);
    await expect.poll(() => page.locator('.toolbar-block-label').textContent()).toBe('Paragraph');

    for (const text of ['item', 'code']) {
      await select(page, text, 'start');
      await expect.poll(() => page.locator('.toolbar-block-label').textContent()).toBe('Paragraph');
    }
    await select(page, 'Title', 'start');
    await button('Block type').click();
    await item('Heading 4').click();
    expect(await html(page)).toMatch(/^<h4>Title<\/h4>/);
  });
});

describe('text formatting popup', () => {
  test('fonts, undo and redo states, marks and blocks', async () => {
    page = await pages.open('<p>alpha beta</p>');
    await select(page, 'beta', 'end');
    await button('Text formatting').click();
    const popup = page.locator('.aa-popup');
    const select_ = popup.locator('.aa-popup-section select.toolbar-select.toolbar-select--font');
    expect(await select_.getAttribute('title')).toBe('Font family');
    const options = await select_.locator('option').evaluateAll((elements) =>
      elements.map((option) => ({ label: option.textContent, value: (option as HTMLOptionElement).value })),
    );
    expect(options).toEqual(FONTS.map(({ label, value }) => ({ label, value })));
    expect(await select_.inputValue()).toBe('Arial, Helvetica, sans-serif');
    expect(await labelsOf('.aa-popup .menu-item')).toEqual([
      'Undo', 'Redo', 'Strikethrough', 'Inline code', 'Blockquote', 'Code block', 'Horizontal rule',
    ]);
    expect(await popup.locator('.menu-divider').count()).toBe(2);

    // Nothing done yet: nothing to undo or redo.
    expect(await item('Undo').isDisabled()).toBe(true);
    expect(await item('Redo').isDisabled()).toBe(true);

    // The font applies to the paper at once and the popup stays open.
    await select_.selectOption({ label: 'Garamond' });
    expect(await page.evaluate(() => window.testFont)).toBe(FONTS[6].value);
    expect(await page.locator('.paper').evaluate((paper) => (paper as HTMLElement).style.fontFamily)).toContain('EB Garamond');
    expect(await popup.count()).toBe(1);

    await page.keyboard.press('Escape');
    await expect.poll(() => popup.count()).toBe(0);
    await select(page, 'beta', 'end');
    await page.keyboard.type(' gamma');
    await expect.poll(() => html(page)).toBe('<p>alpha beta gamma</p>');
    await button('Text formatting').click();
    expect(await item('Undo').isDisabled()).toBe(false);
    expect(await item('Redo').isDisabled()).toBe(true);
    await item('Undo').click();
    expect(await popup.count()).toBe(0);
    expect(await html(page)).toBe('<p>alpha beta</p>');
    await button('Text formatting').click();
    expect(await item('Undo').isDisabled()).toBe(true);
    expect(await item('Redo').isDisabled()).toBe(false);
    await item('Redo').click();
    expect(await html(page)).toBe('<p>alpha beta gamma</p>');

    for (const [text, label] of [['alpha', 'Strikethrough'], ['beta', 'Inline code']]) {
      await select(page, text);
      await button('Text formatting').click();
      expect(await page.locator('.aa-popup .menu-item--active').count()).toBe(0);
      await item(label).click();
      await button('Text formatting').click();
      expect(await page.locator('.aa-popup .menu-item--active').allTextContents()).toEqual([label]);
      await page.keyboard.press('Escape');
    }
    expect(await html(page)).toBe('<p><s>alpha</s> <code>beta</code> gamma</p>');
    await select(page, 'alpha');
    await button('Text formatting').click();
    await item('Blockquote').click();
    expect(await html(page)).toMatch(/^<blockquote><p>/);
    await button('Text formatting').click();
    expect(await page.locator('.aa-popup .menu-item--active').allTextContents()).toContain('Blockquote');
    await page.keyboard.press('Escape');
    await select(page, 'gamma', 'end');
    await button('Text formatting').click();
    await item('Horizontal rule').click();
    expect(await html(page)).toMatch(/gamma<\/p><hr>/);
    await select(page, 'alpha');
    await button('Text formatting').click();
    await item('Code block').click();
    expect(await html(page)).toContain('<pre><code>alpha beta gamma</code></pre>');
  });
});

describe('lists menu', () => {
  test('items, active states, and switching between numbered and lettered', async () => {
    page = await pages.open('<p>one</p><p>two</p>');
    await select(page, 'one', 'start');
    await button('Lists').click();
    expect(await labelsOf('.menu-popup .menu-item')).toEqual([
      'Bullet list', 'Numbered list', 'Lettered list (a, b, c)', 'To-do list',
    ]);
    expect(await page.locator('.menu-popup > *').evaluateAll((els) => els.map((e) => e.className))).toEqual([
      'menu-item', 'menu-item', 'menu-item', 'menu-divider', 'menu-item',
    ]);
    expect(await page.locator('.menu-popup .menu-item-icon svg').count()).toBe(4);
    await item('Numbered list').click();
    expect(await html(page)).toBe('<ol><li><p>one</p></li></ol><p>two</p>');

    const activeItems = async () => {
      await button('Lists').click();
      const active = await page.locator('.menu-popup .menu-item--active').allTextContents();
      await button('Lists').click();
      return active;
    };
    expect(await activeItems()).toEqual(['Numbered list']);

    await button('Lists').click();
    await item('Lettered list (a, b, c)').click();
    expect(await html(page)).toBe('<ol type="a"><li><p>one</p></li></ol><p>two</p>');
    expect(await activeItems()).toEqual(['Lettered list (a, b, c)']);

    await button('Lists').click();
    await item('Numbered list').click();
    expect(await html(page)).toBe('<ol><li><p>one</p></li></ol><p>two</p>');

    await button('Lists').click();
    await item('Bullet list').click();
    expect(await html(page)).toBe('<ul><li><p>one</p></li></ul><p>two</p>');
    expect(await activeItems()).toEqual(['Bullet list']);

    await select(page, 'two', 'start');
    await button('Lists').click();
    await item('To-do list').click();
    expect(await html(page)).toContain('<ul data-type="taskList">');
    expect(await activeItems()).toEqual(['To-do list']);
  });
});

describe('table button and menu', () => {
  test('outside a table it inserts a 3 × 3 table with a header row; inside it opens the menu', async () => {
    page = await pages.open('<p>before</p>');
    await select(page, 'before', 'end');
    await button('Insert Table').click();
    expect(await popupCount()).toBe(0);
    const shape = () =>
      page.evaluate(() => {
        const table = window.testEditor!.getJSON().content!.find((node) => node.type === 'table')!;
        return table.content!.map((row) => row.content!.map((cell) => cell.type));
      });
    expect(await shape()).toEqual([
      ['tableHeader', 'tableHeader', 'tableHeader'],
      ['tableCell', 'tableCell', 'tableCell'],
      ['tableCell', 'tableCell', 'tableCell'],
    ]);

    // The cursor is now in the table.
    const tableButton = page.locator('.toolbar-table-btn');
    await expect.poll(() => tableButton.getAttribute('title')).toBe('Table actions');
    expect(await tableButton.getAttribute('class')).toContain('toolbar-btn--active');
    await tableButton.click();
    expect(await page.locator('.menu-popup > *').evaluateAll((els) => els.map((e) => e.textContent || '|'))).toEqual([
      'Add row below', 'Add column right', '|', 'Delete row', 'Delete column', '|',
      'Merge / split cells', 'Toggle header row', '|', 'Delete table',
    ]);
    expect(await page.locator('.menu-popup .menu-item-icon').count()).toBe(0);
    expect(await item('Delete table').getAttribute('class')).toBe('menu-item menu-item--danger');

    await item('Add row below').click();
    await tableButton.click();
    await item('Add column right').click();
    expect((await shape()).map((row) => row.length)).toEqual([4, 4, 4, 4]);
    await tableButton.click();
    await item('Toggle header row').click();
    expect((await shape())[0][0]).toBe('tableCell');
    await tableButton.click();
    await item('Delete table').click();
    expect(await html(page)).toBe('<p>before</p>');
    await expect.poll(() => page.locator('.toolbar-table-btn').getAttribute('title')).toBe('Insert Table');
  });
});

describe('closing and placement', () => {
  test('Escape, an outside press and the own button close; another button switches popups', async () => {
    page = await pages.open('<p>text</p>');
    await button('Lists').click();
    await page.keyboard.press('Escape');
    expect(await popupCount()).toBe(0);

    await button('Lists').click();
    // A press inside the menu (on its divider) keeps it open, and never reaches the
    // title bar, where it would move the window.
    await page.locator('.menu-popup .menu-divider').click();
    expect(await popupCount()).toBe(1);
    expect(await page.evaluate(() => window.titlebarPresses)).toBe(0);
    await page.mouse.click(400, 400);
    expect(await popupCount()).toBe(0);

    await button('Text formatting').click();
    await page.locator('.aa-popup-section').click({ position: { x: 2, y: 2 } });
    expect(await page.locator('.aa-popup').count()).toBe(1);
    await button('Text formatting').click();
    expect(await popupCount()).toBe(0);

    await button('Attach').click();
    await button('Block type').click();
    expect(await page.locator('.menu-popup .menu-item').allTextContents()).toHaveLength(7);
    expect(await button('Attach').getAttribute('class')).not.toContain('toolbar-btn--active');
    expect(await popupCount()).toBe(1);
  });

  test('near the right edge a menu lines up with its button; in a narrow window it keeps 12 px', async () => {
    page = await pages.open('<table><tr><td><p>cell</p></td></tr></table>', { width: 1000 });
    await select(page, 'cell', 'start');
    await page.locator('.toolbar-table-btn[title="Table actions"]').click();
    const tableButton = await boxOf(page, '.toolbar-table-btn');
    const menu = await boxOf(page, '.menu-popup');
    // Close enough to the edge that a menu starting at the button would not fit.
    expect(tableButton.x + 240).toBeGreaterThan(1000 - 12);
    expect(menu.x).toBeCloseTo(tableButton.x + tableButton.width - 240, 0);
    expect(menu.y).toBeCloseTo(tableButton.y + tableButton.height + 6, 0);

    // Far from the edge, the block menu starts at its button.
    await button('Block type').click();
    const blockButton = await boxOf(page, '.toolbar-block-btn');
    expect((await boxOf(page, '.menu-popup')).x).toBeCloseTo(blockButton.x, 0);
    await page.close();

    page = await pages.open('<p>text</p>', { width: 260 });
    await page.locator('.toolbar-block-btn').click();
    const narrowButton = await boxOf(page, '.toolbar-block-btn');
    const narrowMenu = await boxOf(page, '.menu-popup');
    expect(narrowMenu.x).toBe(Math.max(12, Math.round(narrowButton.x + narrowButton.width - 200)));
    expect(narrowMenu.x).toBeGreaterThanOrEqual(12);
  });
});

describe('attach menu', () => {
  test('items and icons', async () => {
    page = await pages.open('<p>text</p>');
    await button('Attach').click();
    expect(await labelsOf('.menu-popup .menu-item')).toEqual(['Image', 'Video / embed', 'Link']);
    expect(await page.locator('.menu-popup .menu-item-icon svg').count()).toBe(3);
  });

  test('Image reads the chosen file as a data URL and inserts it at the selection', async () => {
    page = await pages.open('<p>first</p><p>second</p>');
    await select(page, 'first', 'end');
    await button('Attach').click();
    const chooser = page.waitForEvent('filechooser');
    await item('Image').click();
    const fileChooser = await chooser;
    expect(fileChooser.isMultiple()).toBe(false);
    expect(await fileChooser.element().getAttribute('accept')).toBe('image/*');
    expect(await popupCount()).toBe(0);
    const png = Buffer.from(
      'iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==',
      'base64',
    );
    await fileChooser.setFiles({ name: 'dot.png', mimeType: 'image/png', buffer: png });
    // Pictures are inline: it lands at the caret, at the end of the first paragraph.
    await expect
      .poll(() => page.evaluate(() => window.testEditor!.getJSON().content!.map((node) => (node.content ?? []).map((inline) => inline.type))))
      .toEqual([['text', 'image'], ['text']]);
    const src = await page.evaluate(() => window.testEditor!.getJSON().content![0].content![1].attrs!.src as string);
    expect(src).toBe(`data:image/png;base64,${png.toString('base64')}`);
  });

  test('the embed input normalises what is typed and inserts only when there is an address', async () => {
    page = await pages.open('<p>end</p>');
    const input = page.locator('.link-input-popup input');
    for (const { text } of EMBED_CASES) {
      await select(page, 'end', 'end');
      await button('Attach').click();
      await item('Video / embed').click();
      expect(await input.getAttribute('placeholder')).toBe('YouTube/Vimeo link or <iframe> embed code');
      expect(await input.evaluate((element) => element === document.activeElement)).toBe(true);
      expect(await input.inputValue()).toBe('');
      await input.fill(text);
      await input.press('Enter');
      expect(await page.locator('.link-input-popup').count()).toBe(0);
    }
    const stored = await page.evaluate(() =>
      window.testEditor!.getJSON().content!.filter((node) => node.type === 'iframe').map((node) => node.attrs),
    );
    const expected = EMBED_CASES.filter((c) => c.address !== null).map((c) => c.address);
    expect(stored.map((attrs) => attrs!.src)).toEqual(expected.reverse());
    expect(new Set(stored.map((attrs) => `${attrs!.width}x${attrs!.height}`))).toEqual(new Set(['640x360']));
    // Only web addresses are ever loaded into a frame.
    const loaded = await page.locator('iframe').evaluateAll((frames) => frames.map((f) => f.getAttribute('src') ?? ''));
    expect(loaded.every((src) => /^https?:/i.test(src))).toBe(true);

    // The Embed button applies; Escape only closes and empties.
    await button('Attach').click();
    await item('Video / embed').click();
    await input.fill('https://vimeo.com/42');
    await page.locator('.link-input-btn', { hasText: 'Embed' }).click();
    await button('Attach').click();
    await item('Video / embed').click();
    await input.fill('https://vimeo.com/43');
    await input.press('Escape');
    expect(await page.locator('.link-input-popup').count()).toBe(0);
    const srcs = await page.evaluate(() =>
      window.testEditor!.getJSON().content!.filter((node) => node.type === 'iframe').map((node) => node.attrs!.src),
    );
    expect(srcs).toContain('https://player.vimeo.com/video/42');
    expect(srcs).not.toContain('https://player.vimeo.com/video/43');
  });
});

describe('link input', () => {
  const openLinkInput = async () => {
    await button('Attach').click();
    await item('Link').click();
  };
  const field = () => page.locator('.link-input-popup input');

  test('sets a link on the selection; Escape closes and gives the editor the focus', async () => {
    page = await pages.open('<p>go to the site now</p>');
    await select(page, 'the site');
    await openLinkInput();
    expect(await field().getAttribute('placeholder')).toBe('https://...');
    expect(await field().evaluate((element) => element === document.activeElement)).toBe(true);
    await field().fill('https://example.org/a');
    await page.locator('.link-input-btn', { hasText: 'Apply' }).click();
    expect(await page.locator('.link-input-popup').count()).toBe(0);
    expect(await html(page)).toContain('<a target="_blank" rel="noopener noreferrer nofollow" class="editor-link" href="https://example.org/a">the site</a>');

    await select(page, 'go');
    await openLinkInput();
    await field().press('Escape');
    expect(await page.locator('.link-input-popup').count()).toBe(0);
    // The editor takes the focus on the next frame, not at once.
    await expect.poll(() => page.evaluate(() => window.testEditor!.isFocused)).toBe(true);
    expect(await html(page)).toContain('<p>go to ');
  });

  test('inside a link, "Link" removes it at once', async () => {
    page = await pages.open('<p>a <a href="https://example.org">linked</a> word</p>');
    await select(page, 'link', 'end');
    await button('Attach').click();
    expect(await item('Link').getAttribute('class')).toContain('menu-item--active');
    await item('Link').click();
    expect(await page.locator('.link-input-popup').count()).toBe(0);
    expect(await html(page)).toBe('<p>a linked word</p>');
  });

  test('the field starts with the address of a link in the selection; emptied, it removes the link', async () => {
    page = await pages.open('<p>plain <a href="https://example.org/x">linked</a> word</p>');
    // From the start of "plain" to the end of "linked".
    await page.evaluate(() => window.testEditor!.chain().focus().setTextSelection({ from: 1, to: 13 }).run());
    await openLinkInput();
    expect(await field().inputValue()).toBe('https://example.org/x');
    await field().fill('');
    await field().press('Enter');
    expect(await html(page)).toBe('<p>plain linked word</p>');
  });

  test('a refused address changes nothing; a collapsed selection links the text typed next', async () => {
    page = await pages.open('<p>one <a href="https://example.org">two</a> three</p>');
    await select(page, 'one');
    const before = await html(page);
    const selection = () => page.evaluate(() => window.testEditor!.state.selection.toJSON());
    const selectionBefore = await selection();
    await openLinkInput();
    await field().fill('javascript:alert(1)');
    await field().press('Enter');
    expect(await html(page)).toBe(before);
    expect(await selection()).toEqual(selectionBefore);

    await select(page, 'three', 'end');
    await openLinkInput();
    await field().fill('https://new.example');
    await field().press('Enter');
    await page.waitForFunction(() => window.testEditor!.view.hasFocus());
    await page.keyboard.type('four');
    expect(await html(page)).toMatch(/three<a [^>]*href="https:\/\/new\.example">four<\/a><\/p>$/);
  });

  test('the inputs open below the selection and stay inside a narrow window', async () => {
    page = await pages.open('<p>word</p>');
    await select(page, 'word', 'start');
    const caret = await page.evaluate(() => {
      const editor = window.testEditor!;
      return editor.view.coordsAtPos(editor.state.selection.from);
    });
    await openLinkInput();
    const popup = await boxOf(page, '.link-input-popup');
    expect(popup.x).toBeCloseTo(Math.max(12, caret.left), 0);
    expect(popup.y).toBeCloseTo(caret.bottom + 8, 0);
    await page.close();

    page = await pages.open('<p>word</p>', { width: 300, height: 200 });
    await select(page, 'word', 'end');
    await button('Attach').evaluate((element) => (element as HTMLElement).click());
    await item('Video / embed').click();
    const narrow = await boxOf(page, '.link-input-popup');
    expect(narrow.x).toBe(12);
    expect(narrow.y).toBeLessThanOrEqual(200 - 80);
    expect(narrow.y).toBeGreaterThanOrEqual(12);
  });
});
