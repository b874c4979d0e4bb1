// The counts in the corner and the outline panel, in the whole session page over the stand-in host.
import type { Page } from 'playwright-core';
import { describe, expect, test } from 'vitest';
import { useSessionPages } from '../testing/session-browser';

const { openDocument } = useSessionPages();

type EditorHandle = { editor: { commands: { setTextSelection(r: number | { from: number; to: number }): void }; state: { selection: { from: number } } } };
const counts = (page: Page) => page.locator('.status-counts').textContent();
const currentSection = (page: Page) => page.evaluate(() => document.querySelector('.outline-item--current')?.textContent ?? null);

describe('counts', () => {
  test('of the document, of the selection while there is one, and after typing', async () => {
    const { page, close } = await openDocument('# Notes\n\nOne **tw**o three.\n\n- four\n');
    await expect.poll(() => counts(page)).toBe('5 words \u00b7 23 characters \u00b7 1 min read');
    // "One tw" across the bold mark.
    await page.evaluate(() => (document.querySelector('.wysiwyg-editor') as unknown as EditorHandle).editor.commands.setTextSelection({ from: 8, to: 14 }));
    await expect.poll(() => counts(page)).toBe('2 words, 6 characters selected');
    await page.locator('.wysiwyg-editor').focus();
    await page.keyboard.press('End');
    await page.keyboard.type(' five six');
    await expect.poll(() => counts(page)).toBe('7 words \u00b7 32 characters \u00b7 1 min read');
    await close();
  });
});

/** Three chapters of 20 paragraphs each, with sections. */
function longDocument(): string {
  const filler = Array.from({ length: 20 }, (_, i) => `Paragraph ${i} of filler text.`).join('\n\n');
  return ['# One', filler, '## One.a', filler, '# Two', filler, '### Two.a.i', filler, '# Three', filler].join('\n\n') + '\n';
}

describe('outline', () => {
  test('Ctrl+Shift+O shows the headings as a tree; a click scrolls there and puts the caret in it; scrolling marks the section', async () => {
    const { page, close } = await openDocument(longDocument());
    expect(await page.locator('.outline-panel').count()).toBe(0);
    await page.locator('.wysiwyg-editor').focus();
    await page.keyboard.press('Control+Shift+O');
    await page.locator('.outline-panel > .outline-list').waitFor();
    const tree = await page.evaluate(() => {
      const walk = (list: Element): unknown[] =>
        [...list.children].map((entry) => {
          const label = entry.querySelector(':scope > .outline-item')!.textContent;
          const inner = entry.querySelector(':scope > .outline-list');
          return inner ? [label, ...walk(inner)] : [label];
        });
      return walk(document.querySelector('.outline-panel > .outline-list')!);
    });
    expect(tree).toEqual([['One', ['One.a']], ['Two', ['Two.a.i']], ['Three']]);
    // The panel takes a column of its own beside the editor area.
    const panel = (await page.locator('.outline-panel').boundingBox())!;
    const area = (await page.locator('.editor-container').boundingBox())!;
    expect(area.x).toBeGreaterThanOrEqual(panel.x + panel.width - 1);

    await page.locator('.outline-item', { hasText: 'Two.a.i' }).click();
    const placed = await page.evaluate(() => {
      const heading = [...document.querySelectorAll('.wysiwyg-editor h3')].find((h) => h.textContent === 'Two.a.i')!;
      const container = document.querySelector('.editor-container')!;
      const selection = window.getSelection()!;
      return {
        // Its middle a quarter of the way down the area, above the reading line.
        offset:
          (heading.getBoundingClientRect().top + heading.getBoundingClientRect().bottom) / 2 -
          (container.getBoundingClientRect().top + container.getBoundingClientRect().height / 4),
        caretInHeading: heading.contains(selection.anchorNode),
        focused: document.activeElement?.classList.contains('wysiwyg-editor'),
      };
    });
    expect(placed).toEqual({ offset: expect.any(Number), caretInHeading: true, focused: true });
    expect(Math.abs(placed.offset)).toBeLessThan(40);
    await expect.poll(() => currentSection(page)).toBe('Two.a.i');

    // The section read is the one whose heading is above the top third of the area.
    const scrollHeadingTo = (text: string, offset: number) =>
      page.evaluate(
        ([wanted, below]) => {
          const heading = [...document.querySelectorAll('.wysiwyg-editor h1')].find((h) => h.textContent === wanted)!;
          const container = document.querySelector('.editor-container')!;
          container.scrollBy(0, heading.getBoundingClientRect().top - container.getBoundingClientRect().top - below);
        },
        [text, offset] as const,
      );
    await page.locator('.editor-container').evaluate((element) => element.scrollTo(0, 0));
    await expect.poll(() => currentSection(page)).toBe('One');
    await scrollHeadingTo('Three', 400);
    await expect.poll(() => currentSection(page)).toBe('Two.a.i');
    await scrollHeadingTo('Three', 100);
    await expect.poll(() => currentSection(page)).toBe('Three');

    // The menu's command closes it again.
    expect(await page.evaluate(() => window.host.emit('menu-command', 'toggleOutline'))).toBe(true);
    await expect.poll(() => page.locator('.outline-panel').count()).toBe(0);
    await close();
  });

  test('follows edits: a new heading appears in the panel', async () => {
    const { page, close } = await openDocument('# First\n\ntext\n');
    await page.evaluate(() => window.host.emit('menu-command', 'toggleOutline'));
    await expect.poll(() => page.locator('.outline-item').allTextContents()).toEqual(['First']);
    await page.locator('.wysiwyg-editor').focus();
    await page.keyboard.press('Control+End');
    await page.keyboard.press('Enter');
    await page.keyboard.type('## Second');
    await expect.poll(() => page.locator('.outline-item').allTextContents()).toEqual(['First', 'Second']);
    await close();
  });
});

describe('outline while typing', () => {
  test('typing above the headings keeps the entries drawn, and a click then still reaches its heading', async () => {
    const { page, close } = await openDocument(longDocument());
    await page.evaluate(() => window.host.emit('menu-command', 'toggleOutline'));
    await expect.poll(() => page.locator('.outline-item').count()).toBe(5);
    // Each entry's element is marked: a panel drawn again has no marks.
    await page.evaluate(() => document.querySelectorAll('.outline-item').forEach((item) => ((item as unknown as { mark: boolean }).mark = true)));
    await page.locator('.wysiwyg-editor').focus();
    // The start of the first paragraph, under "One".
    await page.evaluate(() => (document.querySelector('.wysiwyg-editor') as unknown as EditorHandle).editor.commands.setTextSelection(6));
    await page.keyboard.type('Words that move every heading below down. ');
    // A heading added at the end: once the panel shows it, it has read the moved headings too.
    await page.keyboard.press('Control+End');
    await page.keyboard.press('Enter');
    await page.keyboard.type('## Four');
    await expect.poll(() => page.locator('.outline-item').count()).toBe(6);
    const marked = await page.evaluate(() => [...document.querySelectorAll('.outline-item')].map((item) => !!(item as unknown as { mark?: boolean }).mark));
    expect(marked).toEqual([true, true, true, true, true, false]);
    await page.locator('.outline-item', { hasText: 'Three' }).click();
    await expect
      .poll(() => page.evaluate(() => window.getSelection()?.anchorNode?.parentElement?.closest('h1,h2,h3')?.textContent))
      .toBe('Three');
    // A renamed heading is drawn anew.
    await page.keyboard.type('More ');
    await expect.poll(() => page.locator('.outline-item').allTextContents()).toEqual(['One', 'One.a', 'Two', 'Two.a.i', 'More Three', 'Four']);
    await close();
  });
});

describe('the page around a focused editor', () => {
  test('a render of the counts after typing reads nothing of the document, and typing goes on where the caret was', async () => {
    const paragraphs = Array.from({ length: 2000 }, (_, i) => `Paragraph ${i} of filler text.`);
    const { page, close } = await openDocument(paragraphs.join('\n\n') + '\n');
    await page.locator('.wysiwyg-editor').focus();
    await page.keyboard.press('Control+End');
    await page.keyboard.type('x');
    // From here until the counts show the new word, count every step through the document's
    // nodes: the counts' render is the only work in between.
    await page.evaluate(() => {
      const steps = { count: 0 };
      (window as unknown as { steps: typeof steps }).steps = steps;
      for (const name of ['firstChild', 'nextSibling'] as const) {
        const { get } = Object.getOwnPropertyDescriptor(Node.prototype, name)!;
        Object.defineProperty(Node.prototype, name, {
          configurable: true,
          get() {
            if ((this as Node).parentElement?.closest('.wysiwyg-editor')) steps.count += 1;
            return get!.call(this);
          },
        });
      }
    });
    await expect.poll(() => counts(page)).toBe('10,001 words \u00b7 58,891 characters \u00b7 43 min read');
    expect(await page.evaluate(() => (window as unknown as { steps: { count: number } }).steps.count)).toBeLessThan(200);
    await page.keyboard.type('y');
    await expect.poll(() => page.evaluate(() => document.querySelector('.wysiwyg-editor p:last-child')?.textContent)).toBe('Paragraph 1999 of filler text.xy');
    await close();
  });
});
