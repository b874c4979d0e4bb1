// Find and replace in chromium: the whole session page over the stand-in host.
import type { Page } from 'playwright-core';
import { describe, expect, test } from 'vitest';
import { useSessionPages } from '../testing/session-browser';

const pages = useSessionPages();

/** A session page holding `markdown` as /docs/a.md, the caret in its editor. */
async function openDocument(markdown: string) {
  const opened = await pages.openDocument(markdown);
  await opened.page.locator('.wysiwyg-editor').click();
  return opened;
}

const count = (page: Page) => page.locator('.find-count').textContent();

interface Painted {
  text: string;
  /** The tag names of the elements holding the range's start and end. */
  startIn: string;
  endIn: string;
  inEditor: boolean;
}

/** The ranges the page paints under `name` in the highlight registry, in order. */
const highlighted = (page: Page, name: 'find-match' | 'find-current') =>
  page.evaluate((name): Painted[] => {
    const editor = document.querySelector('.wysiwyg-editor')!;
    return [...(CSS.highlights.get(name) ?? [])].map((painted) => {
      const range = document.createRange();
      range.setStart(painted.startContainer, painted.startOffset);
      range.setEnd(painted.endContainer, painted.endOffset);
      const tag = (node: Node) => (node instanceof Element ? node : node.parentElement)!.tagName;
      return {
        text: range.toString(),
        startIn: tag(painted.startContainer),
        endIn: tag(painted.endContainer),
        inEditor: editor.contains(painted.startContainer) && editor.contains(painted.endContainer),
      };
    });
  }, name);
const texts = async (page: Page, name: 'find-match' | 'find-current') => (await highlighted(page, name)).map((range) => range.text);
const currentText = async (page: Page) => (await texts(page, 'find-current')).join('');
const editorHTML = (page: Page) =>
  page.evaluate(() => (document.querySelector('.wysiwyg-editor') as unknown as { editor: { getHTML(): string } }).editor.getHTML());

async function find(page: Page, text: string): Promise<void> {
  await page.keyboard.press('Control+F');
  await page.locator('.find-input').first().fill(text);
}

describe('find', () => {
  test('a word half bold is one match; the count follows F3, Shift+F3, Ctrl+G and Enter, wrapping around', async () => {
    const { page, close } = await openDocument('A **pi**e, a pie and a Pie.\n\nMore pie.\n');
    await find(page, 'pie');
    await expect.poll(() => count(page)).toBe('1 of 4');
    // The first match is painted as one range from the bold text into the plain text; the
    // others apart from it.
    await expect.poll(() => highlighted(page, 'find-current')).toEqual([{ text: 'pie', startIn: 'STRONG', endIn: 'P', inEditor: true }]);
    expect(await texts(page, 'find-match')).toEqual(['pie', 'Pie', 'pie']);
    await page.keyboard.press('F3');
    await expect.poll(() => count(page)).toBe('2 of 4');
    await expect.poll(() => texts(page, 'find-match')).toEqual(['pie', 'Pie', 'pie']);
    expect((await highlighted(page, 'find-match'))[0]).toEqual({ text: 'pie', startIn: 'STRONG', endIn: 'P', inEditor: true });
    await page.keyboard.press('Enter');
    await expect.poll(() => count(page)).toBe('3 of 4');
    await expect.poll(() => currentText(page)).toBe('Pie');
    await page.keyboard.press('Control+G');
    await expect.poll(() => count(page)).toBe('4 of 4');
    const notice = page.locator('.find-wrapped');
    expect(await notice.count()).toBe(0);
    await page.keyboard.press('F3');
    await expect.poll(() => count(page)).toBe('1 of 4');
    await expect.poll(() => notice.textContent()).toBe('Continued from the top');
    await page.keyboard.press('Shift+F3');
    await expect.poll(() => count(page)).toBe('4 of 4');
    await expect.poll(() => notice.textContent()).toBe('Continued from the bottom');
    await page.keyboard.press('Control+Shift+G');
    await expect.poll(() => count(page)).toBe('3 of 4');
    // A step that does not come round says nothing.
    await expect.poll(() => notice.count()).toBe(0);
    // The current match is the editor's selection, ready for Escape to hand over.
    await page.keyboard.press('Escape');
    expect(await page.locator('.find-bar').count()).toBe(0);
    await expect.poll(async () => [...(await texts(page, 'find-match')), ...(await texts(page, 'find-current'))]).toEqual([]);
    expect(await page.evaluate(() => window.getSelection()?.toString())).toBe('Pie');
    await close();
  });

  test("highlighting leaves the document's DOM alone: searching and moving between matches change no node of the editor", async () => {
    const { page, close } = await openDocument('A **pi**e, a pie.\n\n> More *pie*.\n');
    await page.evaluate(() => {
      const seen: string[] = [];
      (window as unknown as { mutations: string[] }).mutations = seen;
      const editor = document.querySelector('.wysiwyg-editor')!;
      new MutationObserver((records) => {
        for (const record of records) {
          // The editor's own class says whether it has the focus, which the find bar takes.
          if (record.target === editor && record.attributeName === 'class') continue;
          seen.push(`${record.type} ${record.target.nodeName} ${record.attributeName ?? ''}`);
        }
      }).observe(editor, { subtree: true, childList: true, characterData: true, attributes: true });
    });
    await find(page, 'pie');
    await expect.poll(() => count(page)).toBe('1 of 3');
    await expect.poll(() => texts(page, 'find-match')).toEqual(['pie', 'pie']);
    await page.keyboard.press('F3');
    await expect.poll(() => currentText(page)).toBe('pie');
    await expect.poll(() => count(page)).toBe('2 of 3');
    await page.keyboard.press('Escape');
    await expect.poll(() => texts(page, 'find-current')).toEqual([]);
    expect(await page.evaluate(() => (window as unknown as { mutations: string[] }).mutations)).toEqual([]);
    await close();
  });

  test('match case, whole word and expressions', async () => {
    const { page, close } = await openDocument('Cat cat category CAT concat. 12 cats, 345 dogs.\n');
    // The count's total ("… of 6"); the current match depends on where the last one was.
    const cases: Array<{ text: string; toggles: string[]; expected: string }> = [
      { text: 'cat', toggles: [], expected: 'of 6' },
      { text: 'cat', toggles: ['case'], expected: 'of 4' },
      { text: 'cat', toggles: ['word'], expected: 'of 3' },
      { text: 'cat', toggles: ['case', 'word'], expected: 'of 1' },
      { text: '\\d+ \\w+s', toggles: ['regex'], expected: 'of 2' },
      { text: 'c.t', toggles: [], expected: 'No results' },
      { text: 'c.t', toggles: ['regex', 'word'], expected: 'of 3' },
      { text: '(unclosed', toggles: ['regex'], expected: 'Invalid expression' },
    ];
    await page.keyboard.press('Control+F');
    for (const { text, toggles, expected } of cases) {
      for (const toggle of toggles) await page.locator(`.find-toggle--${toggle}`).click();
      await page.locator('.find-input').first().fill(text);
      const total = async () => (await count(page))?.replace(/^\d+ /, '');
      await expect.poll(total, { message: `${text} ${toggles.join('+')}` }).toBe(expected);
      for (const toggle of toggles) await page.locator(`.find-toggle--${toggle}`).click();
    }
    await close();
  });

  test('the menu opens the bar; the selection becomes the query', async () => {
    const { page, close } = await openDocument('alpha beta alpha\n');
    await page.evaluate(() =>
      (document.querySelector('.wysiwyg-editor') as unknown as { editor: { commands: { setTextSelection(r: object): void } } }).editor.commands.setTextSelection({ from: 1, to: 6 }),
    );
    expect(await page.evaluate(() => window.host.emit('menu-command', 'find'))).toBe(true);
    await expect.poll(() => page.locator('.find-input').first().inputValue()).toBe('alpha');
    await expect.poll(() => count(page)).toBe('1 of 2');
    expect(await page.evaluate(() => document.activeElement?.className)).toContain('find-input');
    await close();
  });
});

describe('replace', () => {
  test('replace one moves on; replace all is a single undo step and keeps the marks', async () => {
    const { page, close } = await openDocument('one *two* one **one**\n\none\n');
    await page.keyboard.press('Control+H');
    await page.locator('.find-input').first().fill('one');
    await expect.poll(() => count(page)).toBe('1 of 4');
    await page.locator('.find-replace-input').fill('1');
    await page.locator('.find-replace-one').click();
    await expect.poll(() => count(page)).toBe('1 of 3');
    expect(await editorHTML(page)).toBe('<p>1 <em>two</em> one <strong>one</strong></p><p>one</p>');

    await page.locator('.find-replace-all').click();
    await expect.poll(() => count(page)).toBe('No results');
    expect(await editorHTML(page)).toBe('<p>1 <em>two</em> 1 <strong>1</strong></p><p>1</p>');
    await page.locator('.wysiwyg-editor').focus();
    await page.keyboard.press('Control+Z');
    expect(await editorHTML(page)).toBe('<p>1 <em>two</em> one <strong>one</strong></p><p>one</p>');
    await close();
  });

  test('expressions replace with their groups', async () => {
    const { page, close } = await openDocument('2024-01-31 and 1999-12-01\n');
    await page.keyboard.press('Control+H');
    await page.locator('.find-toggle--regex').click();
    await page.locator('.find-input').first().fill('(\\d{4})-(\\d\\d)-(?<day>\\d\\d)');
    await expect.poll(() => count(page)).toBe('1 of 2');
    await page.locator('.find-replace-input').fill('$<day>.$2.$1 ($$)');
    await page.locator('.find-replace-all').click();
    await expect.poll(() => editorHTML(page)).toBe('<p>31.01.2024 ($) and 01.12.1999 ($)</p>');
    await close();
  });

  test('typing in the document searches again; an edited match stops being one; Escape there closes', async () => {
    const { page, close } = await openDocument('cat cat\n');
    await find(page, 'cat');
    await expect.poll(() => count(page)).toBe('1 of 2');
    await page.locator('.wysiwyg-editor').focus();
    await page.keyboard.press('End');
    await page.keyboard.type(' cat');
    await expect.poll(() => count(page)).toMatch(/ of 3$/);
    // The ranges are placed again over the text as the editor now draws it.
    const painted = async () => [...(await texts(page, 'find-match')), ...(await texts(page, 'find-current'))];
    await expect.poll(painted).toEqual(['cat', 'cat', 'cat']);
    await page.keyboard.press('Home');
    await page.keyboard.press('Delete');
    await expect.poll(() => count(page)).toMatch(/ of 2$/);
    await expect.poll(painted).toEqual(['cat', 'cat']);
    // Escape in the document closes the bar as well.
    await page.keyboard.press('Escape');
    await expect.poll(() => page.locator('.find-bar').count()).toBe(0);
    await close();
  });
});

describe('a long document', () => {
  test('the search runs in steps: timers keep firing while it counts, and the count is exact', async () => {
    // 2000 paragraphs holding "the" 30 times each: far more matching than one slice does.
    const paragraph = 'The cat and the dog saw the bird. '.repeat(10);
    const markdown = Array.from({ length: 2000 }, (_, i) => `${paragraph}${i}`).join('\n\n') + '\n';
    const { page, close } = await openDocument(markdown);
    await page.keyboard.press('Control+F');
    await page.locator('.find-toggle--word').click();
    const seen = await page.evaluate(
      () =>
        new Promise<{ counts: string[]; ticksWhileSearching: number }>((resolve) => {
          // A fast machine finishes this search in a slice or two: the page's clock runs fifty
          // times fast while it searches, so that it takes many slices on any machine.
          const clock = performance.now.bind(performance);
          const started = clock();
          performance.now = () => started + (clock() - started) * 50;
          const counter = document.querySelector('.find-count')!;
          const counts: string[] = [];
          let searching = false;
          let ticksWhileSearching = 0;
          // Timers queued behind the search's slices run only if the search yields.
          const tick = () => {
            if (searching) ticksWhileSearching += 1;
            setTimeout(tick, 0);
          };
          setTimeout(tick, 0);
          new MutationObserver(() => {
            const text = counter.textContent ?? '';
            if (counts.at(-1) !== text) counts.push(text);
            if (text === 'Searching\u2026') searching = true;
            if (/ of /.test(text)) {
              performance.now = clock;
              resolve({ counts, ticksWhileSearching });
            }
          }).observe(counter, { childList: true, characterData: true, subtree: true });
          const input = document.querySelector<HTMLInputElement>('.find-input')!;
          Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value')!.set!.call(input, 'the');
          input.dispatchEvent(new Event('input', { bubbles: true }));
        }),
    );
    // The count said so from the first key on, then the whole count came at once.
    expect(seen.counts.slice(0, -1)).toEqual(['Searching\u2026']);
    // From the caret, wherever the click put it.
    expect(seen.counts.at(-1)).toMatch(/^\d+ of 60000$/);
    // One tick comes between the result and its drawing even when the search never yields.
    expect(seen.ticksWhileSearching).toBeGreaterThan(2);
    // Only the matches in and near the view are painted, each over its word.
    await expect.poll(async () => (await highlighted(page, 'find-match')).length).toBeGreaterThan(30);
    const drawn = await highlighted(page, 'find-match');
    expect(drawn.length).toBeLessThanOrEqual(1000);
    expect(drawn.every((range) => /^the$/i.test(range.text) && range.inEditor)).toBe(true);
    // Typing keeps the count until the search that follows; the matches at the end, where
    // the view went, are painted; moving on finds the next match.
    await page.locator('.wysiwyg-editor').focus();
    await page.keyboard.press('Control+End');
    await page.keyboard.type(' the');
    await expect.poll(() => count(page)).toMatch(/ of 60001$/);
    const inLastParagraph = () =>
      page.evaluate(() => {
        const last = document.querySelector('.wysiwyg-editor')!.lastElementChild!;
        return [...CSS.highlights.get('find-match')!].filter((range) => last.contains(range.startContainer)).length;
      });
    // 30 from the search, and the one typed.
    await expect.poll(inLastParagraph).toBe(31);
    await page.locator('.find-input').first().focus();
    await page.keyboard.press('Enter');
    await expect.poll(() => count(page)).toMatch(/^\d+ of 60001$/);
    expect(await currentText(page)).toMatch(/^the$/i);
    await close();
  });
});
