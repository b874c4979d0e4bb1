import type { ConsoleMessage, Page } from 'playwright-core';
import { afterAll, afterEach, beforeAll, describe, expect, test } from 'vitest';
import { boxOf, html, startToolbarPages, type ToolbarPages } from '../testing/toolbar-session';

let pages: ToolbarPages;
let page: Page;
let consoleErrors: string[];

beforeAll(async () => {
  pages = await startToolbarPages();
});

afterEach(async () => {
  await page?.close();
});

afterAll(async () => {
  await pages?.close();
});

async function open(content: string) {
  page = await pages.open(content);
  consoleErrors = [];
  page.on('console', (message: ConsoleMessage) => {
    if (message.type() === 'error') consoleErrors.push(message.text());
  });
  return page;
}

const menu = () => page.locator('.link-menu');
const hostCalls = () => page.evaluate(() => window.host.calls);

describe('link menu', () => {
  const doc = '<p>Visit <a href="https://example.org/two">two words</a> and <a href="https://example.org/b">bee</a> today.</p>';

  test('a click opens the view without navigating; Open hands the address to the host', async () => {
    await open(doc);
    const url = page.url();
    await page.locator('a.editor-link', { hasText: 'two words' }).click();
    await expect.poll(() => menu().count()).toBe(1);
    const link = await boxOf(page, 'a.editor-link');
    const box = await boxOf(page, '.link-menu');
    expect(box.x).toBeCloseTo(link.x, 0);
    expect(box.y).toBeCloseTo(link.y + link.height + 6, 0);
    const address = menu().locator('.link-menu-view > button.link-menu-url');
    expect(await address.textContent()).toBe('https://example.org/two');
    expect(await address.getAttribute('title')).toBe('https://example.org/two');
    expect(
      await menu()
        .locator('.link-menu-actions > button')
        .evaluateAll((buttons) => buttons.map((b) => `${b.className}:${b.textContent}`)),
    ).toEqual(['link-menu-btn:Open', 'link-menu-btn:Edit', 'link-menu-btn link-menu-btn--danger:Remove']);
    expect(page.url()).toBe(url);
    expect(page.context().pages()).toHaveLength(1);

    await menu().locator('.link-menu-btn', { hasText: 'Open' }).click();
    expect(await menu().count()).toBe(0);
    await page.locator('a.editor-link', { hasText: 'bee' }).click();
    await menu().locator('.link-menu-url').click();
    expect(await menu().count()).toBe(0);
    expect(await hostCalls()).toEqual([
      { cmd: 'opener.open_url', args: { url: 'https://example.org/two' } },
      { cmd: 'opener.open_url', args: { url: 'https://example.org/b' } },
    ]);
    expect(page.url()).toBe(url);
  });

  test('Edit changes the whole link; a refused address and Escape change nothing; Remove unlinks', async () => {
    await open(doc);
    await page.locator('a.editor-link', { hasText: 'two words' }).click({ position: { x: 3, y: 5 } });
    await menu().locator('.link-menu-btn', { hasText: 'Edit' }).click();
    const field = menu().locator('.link-menu-edit input.link-menu-input');
    expect(await field.inputValue()).toBe('https://example.org/two');
    expect(await field.getAttribute('placeholder')).toBe('https://…');
    expect(await field.evaluate((element) => element === document.activeElement)).toBe(true);
    await field.fill('  https://example.org/new  ');
    await field.press('Enter');
    expect(await menu().count()).toBe(0);
    expect(await html(page)).toContain('href="https://example.org/new">two words</a>');

    const before = await html(page);
    await page.locator('a.editor-link', { hasText: 'two words' }).click();
    await menu().locator('.link-menu-btn', { hasText: 'Edit' }).click();
    await field.fill('javascript:alert(1)');
    await menu().locator('.link-menu-btn--primary', { hasText: 'Apply' }).click();
    expect(await menu().count()).toBe(0);
    expect(await html(page)).toBe(before);

    await page.locator('a.editor-link', { hasText: 'bee' }).click();
    await menu().locator('.link-menu-btn', { hasText: 'Edit' }).click();
    await field.fill('https://changed.example');
    await field.press('Escape');
    expect(await menu().count()).toBe(0);
    expect(await html(page)).toBe(before);

    await page.locator('a.editor-link', { hasText: 'bee' }).click();
    await menu().locator('.link-menu-btn', { hasText: 'Remove' }).click();
    expect(await html(page)).toBe(before.replace('<a target="_blank" rel="noopener noreferrer nofollow" class="editor-link" href="https://example.org/b">bee</a>', 'bee'));
    expect(consoleErrors).toEqual([]);
  });

  test('Escape, an outside press and any scrolling close it; another link moves it; wikilinks are left alone', async () => {
    await open(`${doc}<p>See <a class="wikilink" data-target="Other">Other</a>.</p><p>${'filler '.repeat(400)}</p>`);
    const first = page.locator('a.editor-link', { hasText: 'two words' });
    await first.click();
    await page.keyboard.press('Escape');
    expect(await menu().count()).toBe(0);

    await first.click();
    await page.mouse.click(5, 300);
    expect(await menu().count()).toBe(0);

    await first.click();
    await page.locator('a.editor-link', { hasText: 'bee' }).click();
    expect(await menu().locator('.link-menu-url').textContent()).toBe('https://example.org/b');
    // A press inside the menu keeps it.
    await menu().click({ position: { x: 2, y: 2 } });
    expect(await menu().count()).toBe(1);

    await page.locator('.editor-container').evaluate((element) => element.scrollBy(0, 40));
    await expect.poll(() => menu().count()).toBe(0);

    await page.locator('a.wikilink').click();
    expect(await menu().count()).toBe(0);
  });

  test('an empty address reads "(no address)" and opens nothing; a link gone from the document is logged', async () => {
    await open('<p>an empty link and <a href="https://example.org">full</a></p>');
    // A link mark without an address cannot be read from HTML; make one directly.
    await page.evaluate(() => window.testEditor!.chain().setTextSelection({ from: 4, to: 9 }).setMark('link', { href: null }).run());
    await page.locator('a.editor-link', { hasText: 'empty' }).click();
    expect(await menu().locator('.link-menu-url').textContent()).toBe('(no address)');
    await menu().locator('.link-menu-btn', { hasText: 'Open' }).click();
    expect(await menu().count()).toBe(0);
    expect(await hostCalls()).toEqual([]);

    await page.locator('a.editor-link', { hasText: 'full' }).click();
    await page.evaluate(() => window.testEditor!.commands.setContent('<p>replaced</p>'));
    await menu().locator('.link-menu-btn', { hasText: 'Remove' }).click();
    expect(await menu().count()).toBe(0);
    expect(await html(page)).toBe('<p>replaced</p>');
    expect(consoleErrors.some((text) => text.startsWith('link update failed'))).toBe(true);
  });
});

describe('Ctrl+K', () => {
  /**
   * Runs `place` in the page, then waits for the frame that TipTap's focus command waits for:
   * it moves the focus into the editor only then, and a key pressed before it reaches the
   * page's body, not the editor (or, with the menu open, loses the menu's field its focus).
   */
  const focused = async (place: () => unknown) => {
    await page.evaluate(place);
    await page.evaluate(() => new Promise<void>((resolve) => requestAnimationFrame(() => resolve())));
  };

  test('makes a link of the selected text, edits the link at the caret pre-filled, inserts the address where nothing is selected, starts from selected text that is an address', async () => {
    await open('<p>Visit <a href="https://example.org/two">two words</a> and more text.</p>');
    const field = menu().locator('.link-menu-edit input.link-menu-input');
    // Select "more" and make it a link.
    await focused(() => {
      const editor = window.testEditor!;
      const text = editor.state.doc.textContent;
      const from = text.indexOf('more') + 1;
      editor.chain().focus().setTextSelection({ from, to: from + 4 }).run();
    });
    await page.keyboard.press('Control+K');
    await expect.poll(() => field.count()).toBe(1);
    expect(await field.inputValue()).toBe('');
    expect(await field.evaluate((element) => element === document.activeElement)).toBe(true);
    await field.fill('example.com/more');
    await field.press('Enter');
    expect(await menu().count()).toBe(0);
    expect(await html(page)).toContain('href="https://example.com/more">more</a>');

    // The caret inside an existing link: its address, ready to change.
    await focused(() => window.testEditor!.chain().focus().setTextSelection(10).run());
    await page.keyboard.press('Control+K');
    await expect.poll(() => field.count()).toBe(1);
    expect(await field.inputValue()).toBe('https://example.org/two');
    await field.fill('https://example.org/changed');
    await field.press('Enter');
    expect(await html(page)).toContain('href="https://example.org/changed">two words</a>');

    // Escape gives the keys back to the text, unchanged.
    const before = await html(page);
    await focused(() => window.testEditor!.chain().focus().setTextSelection(2).run());
    await page.keyboard.press('Control+K');
    await field.fill('https://nowhere.example');
    await field.press('Escape');
    expect(await menu().count()).toBe(0);
    expect(await html(page)).toBe(before);
    await expect.poll(() => page.evaluate(() => document.activeElement?.classList.contains('ProseMirror'))).toBe(true);

    // Nothing selected: the address goes in as its own link.
    await focused(() => window.testEditor!.chain().focus('end').run());
    await page.keyboard.press('Control+K');
    await field.fill('https://example.net');
    await field.press('Enter');
    expect(await html(page)).toContain('text.<a target="_blank" rel="noopener noreferrer nofollow" class="editor-link" href="https://example.net">https://example.net</a></p>');

    // Selected text that is an address: the menu starts with it.
    await focused(() => {
      const editor = window.testEditor!;
      editor.chain().focus().insertContentAt(editor.state.doc.content.size, '<p>See example.org/guide</p>').run();
      const end = editor.state.doc.content.size - 1;
      editor.chain().setTextSelection({ from: end - 'example.org/guide'.length, to: end }).run();
    });
    await page.keyboard.press('Control+K');
    await expect.poll(() => field.count()).toBe(1);
    expect(await field.inputValue()).toBe('example.org/guide');
    await field.press('Enter');
    expect(await html(page)).toContain('href="https://example.org/guide">example.org/guide</a>');

    expect(consoleErrors).toEqual([]);
  });
});

describe('table row resizer', () => {
  const table =
    '<table><tr><th><p>head</p></th><th><p>h2</p></th></tr><tr><td><p>body</p></td><td><p>b2</p></td></tr></table><p>after</p>';
  const bar = () => page.locator('.table-row-resizer');
  const rowHeights = () =>
    page.evaluate(() =>
      window.testEditor!.getJSON().content![0].content!.map((row) => row.attrs!.height as number | null),
    );

  test('shows only within 5 px of the lower edge, and stays while the pointer is on the bar', async () => {
    await open(table);
    const row = await boxOf(page, '.wysiwyg-editor tr:nth-child(2)');
    const bottom = row.y + row.height;
    const x = row.x + 20;
    await page.mouse.move(x, bottom - 9);
    expect(await bar().count()).toBe(0);
    await page.mouse.move(x, bottom - 4);
    await expect.poll(() => bar().count()).toBe(1);
    const shown = await boxOf(page, '.table-row-resizer');
    expect(shown.y).toBeCloseTo(bottom - 3, 0);
    expect(shown.height).toBe(6);
    expect(shown.x).toBeCloseTo(row.x, 0);
    expect(shown.width).toBeCloseTo(row.width, 0);

    // Onto the bar itself (outside the editor's element) and along it.
    await page.mouse.move(x, bottom, { steps: 2 });
    await page.mouse.move(x + 40, bottom + 1, { steps: 2 });
    expect(await bar().count()).toBe(1);
    // Away from the bar and the table.
    await page.mouse.move(5, 5, { steps: 2 });
    await expect.poll(() => bar().count()).toBe(0);
  });

  test('a drag sets the height on release, never below 24 px, as one undo step', async () => {
    await open(table);
    const rowSelector = '.wysiwyg-editor tr:nth-child(2)';
    const row = await boxOf(page, rowSelector);
    const bottom = row.y + row.height;
    const x = row.x + 20;
    await page.mouse.move(x, bottom - 2);
    await expect.poll(() => bar().count()).toBe(1);

    await page.mouse.down();
    await page.mouse.move(x, bottom - 150, { steps: 4 });
    expect(await page.locator(rowSelector).evaluate((tr) => (tr as HTMLElement).style.height)).toBe('24px');
    // The bar follows the row's new lower edge, and the document waits for the release.
    const following = await boxOf(page, '.table-row-resizer');
    const shrunk = await boxOf(page, rowSelector);
    expect(following.y).toBeCloseTo(shrunk.y + shrunk.height - 3, 0);
    expect(await rowHeights()).toEqual([null, null]);
    await page.mouse.up();
    expect(await rowHeights()).toEqual([null, 24]);
    expect(await bar().count()).toBe(0);

    await page.evaluate(() => window.testEditor!.commands.undo());
    expect(await rowHeights()).toEqual([null, null]);
    await page.evaluate(() => window.testEditor!.commands.redo());
    expect(await rowHeights()).toEqual([null, 24]);

    // Downwards: the noted height plus the distance, in whole pixels.
    const current = await boxOf(page, rowSelector);
    const edge = current.y + current.height;
    await page.mouse.move(x, edge - 1);
    await expect.poll(() => bar().count()).toBe(1);
    await page.mouse.down();
    await page.mouse.move(x, edge + 40.4, { steps: 3 });
    await page.mouse.up();
    expect(await rowHeights()).toEqual([null, Math.round(current.height + 41.4)]);
    expect(await html(page)).toContain(`<tr style="height: ${Math.round(current.height + 41.4)}px;">`);
  });

  test('a row that has left the document by the release is logged and nothing changes', async () => {
    await open(table);
    const row = await boxOf(page, '.wysiwyg-editor tr:nth-child(2)');
    await page.mouse.move(row.x + 20, row.y + row.height - 1);
    await expect.poll(() => bar().count()).toBe(1);
    await page.mouse.down();
    await page.evaluate(() => window.testEditor!.commands.setContent('<p>no table</p>'));
    await page.mouse.move(row.x + 20, row.y + row.height + 30, { steps: 2 });
    await page.mouse.up();
    expect(await html(page)).toBe('<p>no table</p>');
    expect(await bar().count()).toBe(0);
    expect(consoleErrors.some((text) => text.startsWith('row resize failed'))).toBe(true);
  });
});
