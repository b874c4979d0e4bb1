import { describe, expect, test } from 'vitest';
import { useEditorPage } from '../testing/editor-browser';

// One paragraph of numbered words on one line, far longer than a stretch, with a needle far in.
const WORDS = 30_000;
const NEEDLE_AT = 25_000;
const LINE = Array.from({ length: WORDS }, (_, i) => (i === NEEDLE_AT ? 'needle' : `w${i}`)).join(' ');
const MARKDOWN = `# Long\n\n${LINE}\n\nAfter.\n`;

const { page } = useEditorPage();

declare global {
  interface Window {
    copied?: string;
  }
}

/** Opens the file through the page's own loader, the caret after word `word`. */
async function open(word?: number) {
  await page.evaluate(
    async ({ markdown, word }) => {
      const load = new Function('path', 'return import(path)') as (path: string) => Promise<typeof import('../markdown/document')>;
      const { loadMarkdown } = await load('/markdown/document.ts');
      const editor = window.testEditor!;
      loadMarkdown(editor, markdown);
      editor.view.focus();
      if (word !== undefined) {
        const para = editor.state.doc.child(1);
        const start = 1 + editor.state.doc.child(0).nodeSize;
        const at = para.textContent.indexOf(` w${word + 1} `);
        editor.chain().setTextSelection(start + at).scrollIntoView().run();
      }
    },
    { markdown: MARKDOWN, word },
  );
  await page.evaluate(() => new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done))));
}

interface Drawn {
  /** Characters of the paragraph laid out on the page. */
  laidOut: number;
  spacers: number;
  /** The caret's place on screen, and whether the text at the caret is laid out. */
  caretInView: boolean;
  caretDrawn: boolean;
  head: number;
}

const drawn = () =>
  page.evaluate((): Drawn => {
    const view = window.testEditor!.view;
    const para = view.dom.children[1] as HTMLElement;
    const caret = view.coordsAtPos(view.state.selection.head);
    const { node } = view.domAtPos(view.state.selection.head);
    const element = node.nodeType === 1 ? (node as Element) : node.parentElement!;
    return {
      laidOut: para.innerText.length,
      spacers: para.querySelectorAll('.long-line-spacer').length,
      caretInView: caret.top >= 0 && caret.bottom <= window.innerHeight,
      caretDrawn: !element.closest('.long-line-hidden'),
      head: view.state.selection.head,
    };
  });

const saved = () =>
  page.evaluate(async () => {
    const load = new Function('path', 'return import(path)') as (path: string) => Promise<typeof import('../markdown/document')>;
    const { saveMarkdown } = await load('/markdown/document.ts');
    return saveMarkdown(window.testEditor!);
  });

describe('a very long line is drawn a stretch at a time', () => {
  test('only a stretch is laid out; the document holds the whole line', async () => {
    await open(15_000);
    const shown = await drawn();
    expect(shown.spacers).toBeGreaterThan(0);
    expect(shown.laidOut).toBeLessThan(LINE.length / 4);
    expect(shown).toMatchObject({ caretInView: true, caretDrawn: true });
    expect(await page.evaluate(() => window.testEditor!.state.doc.child(1).textContent)).toBe(LINE);
  });

  test('keys typed in the middle land at the caret, and the file changes by them alone', async () => {
    await open(15_000);
    await page.keyboard.type('abc');
    await page.keyboard.press('Backspace');
    await page.keyboard.type('d');
    const expected = LINE.replace(' w15000 ', ' w15000abd ');
    expect(await page.evaluate(() => window.testEditor!.state.doc.child(1).textContent)).toBe(expected);
    expect(await saved()).toBe(MARKDOWN.replace(LINE, expected));
    expect(await drawn()).toMatchObject({ caretInView: true, caretDrawn: true });
  });

  test('select all and copy give the whole line and nothing of the boxes', async () => {
    await open(15_000);
    await page.evaluate(() => {
      window.copied = undefined;
      window.addEventListener('copy', (event) => (window.copied = event.clipboardData!.getData('text/plain')), { once: true });
    });
    await page.keyboard.press('Control+a');
    await page.keyboard.press('Control+c');
    const copied = await page.evaluate(() => window.copied ?? '');
    // As Markdown, the way the editor copies.
    expect(copied.trim()).toBe(MARKDOWN.trim());
  });

  test('find steps to a match in text that was not laid out, and shows it', async () => {
    await open(0);
    const found = await page.evaluate(async () => {
      const load = new Function('path', 'return import(path)') as (path: string) => Promise<typeof import('./find-session')>;
      const { FindSession } = await load('/editor/find-session.ts');
      const session = new FindSession(window.testEditor!);
      await session.setQuery({ text: 'needle', caseSensitive: false, wholeWord: false, regex: false });
      await session.next();
      const { from, to } = window.testEditor!.state.selection;
      session.dispose();
      return window.testEditor!.state.doc.textBetween(from, to);
    });
    expect(found).toBe('needle');
    await page.evaluate(() => new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done))));
    expect(await drawn()).toMatchObject({ caretInView: true, caretDrawn: true });
  });

  test('arrows move line by line past the end of the first stretch', async () => {
    await open(0);
    const start = (await drawn()).head;
    let last = start;
    for (let i = 0; i < 160; i += 1) {
      await page.keyboard.press('ArrowDown');
      if (i % 40 === 39) {
        const now = await drawn();
        expect(now.head).toBeGreaterThan(last);
        expect(now).toMatchObject({ caretInView: true, caretDrawn: true });
        last = now.head;
      }
    }
    // Further than the stretch first drawn round the caret.
    expect(last - start).toBeGreaterThan(12_000);
  });

  test('scrolling into the middle of the line draws the text there', async () => {
    await open(0);
    await page.evaluate(() => {
      const para = window.testEditor!.view.dom.children[1] as HTMLElement;
      const box = para.getBoundingClientRect();
      window.scrollBy(0, box.top + box.height / 2 - window.innerHeight / 2);
    });
    const words = await page.evaluate(async () => {
      for (let i = 0; i < 5; i += 1) await new Promise((done) => requestAnimationFrame(done));
      const at = document.elementFromPoint(window.innerWidth / 2, window.innerHeight / 2);
      return at?.classList.contains('long-line-spacer') ? null : (at?.textContent ?? '').match(/w\d+/g)?.length ?? 0;
    });
    expect(words).toBeGreaterThan(100);
  });
});
