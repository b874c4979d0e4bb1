import { execFileSync } from 'node:child_process';
import { mkdtempSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { describe, expect, test } from 'vitest';
import { useEditorPage } from '../testing/editor-browser';

// A document long enough to be drawn only near the view: one short line per block, a
// heading every fifty, and blocks of other kinds far from the start.
const BLOCKS = 2000;
function longDocument(): string {
  const parts: string[] = [];
  for (let i = 0; i < BLOCKS; i += 1) {
    if (i === 1200) parts.push('<pre><code>const far = 1200;\nreturn far;</code></pre>');
    else if (i === 1300) parts.push('<table><tbody><tr><th><p>far</p></th></tr><tr><td><p>cell 1300</p></td></tr></tbody></table>');
    else if (i === 1400) parts.push('<ul><li><p>item 1400</p></li></ul>');
    else if (i === 1500) parts.push('<hr>');
    else if (i === 1700) parts.push('<p>Paragraph 1700 holds the needle.</p>');
    else if (i % 50 === 0) parts.push(`<h2>Section ${i}</h2>`);
    else parts.push(`<p>Paragraph ${i}.</p>`);
  }
  return parts.join('');
}
const LONG = longDocument();

const { page, setContent } = useEditorPage({
  prepare: (opened) => opened.evaluate((html) => (window.longDocument = html), LONG),
});

declare global {
  interface Window {
    longDocument: string;
  }
}

interface Shown {
  blocks: number;
  placeholders: number;
  /** Top-level index of the selection's head, whether its block is drawn, and whether its caret is in the window. */
  head: number;
  headDrawn: boolean;
  headInView: boolean;
}

const shown = () =>
  page.evaluate((): Shown => {
    const view = window.testEditor!.view;
    const { doc, selection } = view.state;
    const head = doc.resolve(selection.head).index(0);
    const children = view.dom.children;
    const element = children[Math.min(head, children.length - 1)];
    const caret = view.coordsAtPos(selection.head);
    return {
      blocks: doc.childCount,
      placeholders: view.dom.querySelectorAll(':scope > .drawn-placeholder').length,
      head,
      headDrawn: !element.classList.contains('drawn-placeholder'),
      headInView: caret.top >= 0 && caret.bottom <= window.innerHeight,
    };
  });

/** Loads the long document with the caret in block `index` (its start), scrolled to the top. */
async function openLong(index = 0) {
  await page.evaluate((at) => {
    const editor = window.testEditor!;
    // Out of the history, so an undo in the test undoes only what the test typed.
    editor.chain().setMeta('addToHistory', false).setContent(window.longDocument).focus().run();
    let pos = 0;
    for (let i = 0; i < at; i += 1) pos += editor.state.doc.child(i).nodeSize;
    editor.commands.setTextSelection(pos + 1);
    window.scrollTo(0, 0);
  }, index);
  await expect.poll(async () => (await shown()).placeholders).toBeGreaterThan(BLOCKS - 400);
}

describe('a long document draws only the blocks near the view', () => {
  test('most blocks stand as boxes, and a short document is drawn whole', async () => {
    await openLong();
    const long = await shown();
    expect(long.blocks).toBe(BLOCKS);
    expect(long.blocks - long.placeholders).toBeLessThan(300);
    await setContent('<p>short</p><p>document</p>');
    expect((await shown()).placeholders).toBe(0);
  });

  test('a long document cut short is drawn whole again, the blocks it kept included', async () => {
    await openLong(10);
    await page.evaluate(() => {
      const editor = window.testEditor!;
      const { doc } = editor.state;
      let from = 0;
      for (let i = 0; i < 400; i += 1) from += doc.child(i).nodeSize;
      editor.view.dispatch(editor.state.tr.delete(from, doc.content.size));
      window.scrollTo(0, document.body.scrollHeight);
    });
    expect(await shown()).toMatchObject({ blocks: 400, placeholders: 0 });
    expect(await page.evaluate(() => window.testEditor!.view.dom.children[399].textContent)).toBe('Paragraph 399.');
  });

  test('a short document grown long is drawn near the view, the blocks it had included', async () => {
    await page.evaluate((BLOCKS) => {
      const editor = window.testEditor!;
      const half = Array.from({ length: BLOCKS / 2 }, (_, i) => `<p>Grown ${i}.</p>`).join('');
      editor.commands.setContent(half);
      editor.commands.insertContentAt(editor.state.doc.content.size, half);
      editor.commands.focus('end');
    }, BLOCKS);
    expect(await shown()).toMatchObject({ blocks: BLOCKS, headDrawn: true });
    const farKept = await page.evaluate(() => window.testEditor!.view.dom.children[500].classList.contains('drawn-placeholder'));
    expect(farKept).toBe(true);
  });

  test('scrolling draws the blocks that come into view and keeps the top block in place', async () => {
    await openLong();
    for (const target of [900, 1300, 1500, 40]) {
      const at = await page.evaluate((index) => {
        const view = window.testEditor!.view;
        const element = view.dom.children[index];
        element.scrollIntoView({ block: 'start' });
        return element.getBoundingClientRect().top;
      }, target);
      await expect
        .poll(() =>
          page.evaluate(() => {
            const view = window.testEditor!.view;
            const children = [...view.dom.children];
            const inView = children.filter((child) => {
              const rect = child.getBoundingClientRect();
              return rect.bottom > 0 && rect.top < window.innerHeight;
            });
            return inView.length > 3 && inView.every((child) => !child.classList.contains('drawn-placeholder'));
          }),
        )
        .toBe(true);
      const top = await page.evaluate((index) => window.testEditor!.view.dom.children[index].getBoundingClientRect().top, target);
      expect(Math.abs(top - at)).toBeLessThan(2);
    }
  });

  test('select all and copy give the whole document', async () => {
    await openLong(1000);
    await page.evaluate(() => {
      window.addEventListener('copy', (event) => {
        (window as unknown as { copied: string }).copied = event.clipboardData!.getData('text/plain');
      });
    });
    await page.keyboard.press('Control+a');
    await page.keyboard.press('Control+c');
    const copied = await page.evaluate(() => (window as unknown as { copied: string }).copied);
    for (const text of ['Paragraph 1.', 'Paragraph 999.', 'cell 1300', 'item 1400', 'needle', `Paragraph ${BLOCKS - 1}.`, 'const far = 1200;']) {
      expect(copied).toContain(text);
    }
    const paragraphs = /Paragraph \d+\./g;
    const inModel = await page.evaluate(() => window.testEditor!.getText());
    expect(copied.match(paragraphs)?.length).toBe(inModel.match(paragraphs)?.length);
    expect(copied.match(paragraphs)?.length).toBeGreaterThan(1900);
  });

  test('arrows move line by line through blocks that were not drawn', async () => {
    await openLong(600);
    // The caret's block is far below the view: its neighbours further on are not drawn.
    await page.evaluate(() => window.scrollTo(0, 0));
    for (let i = 0; i < 12; i += 1) await page.keyboard.press('ArrowDown');
    // The editor reads the caret back from the page when the page tells it moved.
    await expect.poll(async () => (await shown()).head).toBe(612);
    expect(await shown()).toMatchObject({ headDrawn: true });
    for (let i = 0; i < 20; i += 1) await page.keyboard.press('ArrowUp');
    await expect.poll(async () => (await shown()).head).toBe(592);
    expect(await shown()).toMatchObject({ headDrawn: true, headInView: true });
  });

  test('Page Down and Page Up move the caret by a view, Ctrl+End and Ctrl+Home to the ends', async () => {
    await openLong(0);
    await page.evaluate(() => window.testEditor!.commands.focus());
    let previous = (await shown()).head;
    for (let i = 0; i < 6; i += 1) {
      await page.keyboard.press('PageDown');
      const now = await shown();
      expect(now.head).toBeGreaterThan(previous + 5);
      expect(now).toMatchObject({ headDrawn: true, headInView: true });
      previous = now.head;
    }
    await page.keyboard.press('PageUp');
    const up = await shown();
    expect(up.head).toBeLessThan(previous - 5);
    expect(up).toMatchObject({ headDrawn: true, headInView: true });
    await page.keyboard.press('Control+End');
    expect(await shown()).toMatchObject({ head: BLOCKS - 1, headDrawn: true, headInView: true });
    await page.keyboard.press('Control+Shift+Home');
    expect(await page.evaluate(() => window.testEditor!.state.selection.from)).toBe(1);
    await page.keyboard.press('Control+Home');
    expect(await shown()).toMatchObject({ head: 0, headDrawn: true, headInView: true });
  });

  test('undo of an edit in a far block draws it and shows it', async () => {
    await openLong(1801);
    await page.keyboard.press('End');
    await page.keyboard.type(' edited');
    await page.keyboard.press('Control+Home');
    expect(await shown()).toMatchObject({ head: 0 });
    await page.keyboard.press('Control+z');
    expect(await page.evaluate(() => window.testEditor!.state.doc.child(1801).textContent)).toBe('Paragraph 1801.');
    expect(await shown()).toMatchObject({ head: 1801, headDrawn: true, headInView: true });
  });

  test('find steps to a match in a block that was not drawn', async () => {
    await openLong(0);
    const found = await page.evaluate(async () => {
      // Through the page's own module loader, as the find bar gets it.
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
    expect(await shown()).toMatchObject({ head: 1700, headDrawn: true, headInView: true });
  });

  test('typing in a drawn block leaves every other block the same node, and scrolling changes nothing', async () => {
    await openLong(500);
    await page.evaluate(() => {
      const doc = window.testEditor!.state.doc;
      (window as unknown as { before: unknown[] }).before = Array.from({ length: doc.childCount }, (_, i) => doc.child(i));
    });
    await page.keyboard.type('typed');
    const changed = await page.evaluate(async () => {
      const view = window.testEditor!.view;
      const docAfterTyping = view.state.doc;
      for (const y of [0, 20_000, 60_000, 5_000]) {
        window.scrollTo(0, y);
        await new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done)));
      }
      const before = (window as unknown as { before: unknown[] }).before;
      const doc = view.state.doc;
      const differ: number[] = [];
      for (let i = 0; i < doc.childCount; i += 1) if (doc.child(i) !== before[i]) differ.push(i);
      return { differ, same: doc === docAfterTyping };
    });
    expect(changed).toEqual({ differ: [500], same: true });
  });

  test('printing draws every block, and afterwards only those near the view again', async () => {
    await openLong(0);
    await page.emulateMedia({ media: 'print' });
    await expect.poll(async () => (await shown()).placeholders).toBe(0);
    await page.emulateMedia({ media: 'screen' });
    await expect.poll(async () => (await shown()).placeholders).toBeGreaterThan(BLOCKS - 400);
    // A real print: the last block's text is on paper.
    const pdf = await page.pdf();
    const file = join(mkdtempSync(join(tmpdir(), 'tessel-print-')), 'print.pdf');
    writeFileSync(file, pdf);
    const text = execFileSync('pdftotext', [file, '-'], { encoding: 'utf8' });
    expect(text).toContain(`Paragraph ${BLOCKS - 1}.`);
    expect(text).toContain('needle');
    await expect.poll(async () => (await shown()).placeholders).toBeGreaterThan(BLOCKS - 400);
  });

  test('a far code block is coloured once it is drawn', async () => {
    await page.evaluate(() => {
      const blocks = Array.from({ length: 2000 }, (_, i) => `<p>Paragraph ${i}.</p>`);
      blocks[1800] = '<pre><code class="language-javascript">function far(a) { return a + 1; }</code></pre>';
      window.testEditor!.commands.setContent(blocks.join(''));
      window.scrollTo(0, 0);
    });
    await expect.poll(async () => (await shown()).placeholders).toBeGreaterThan(1500);
    await page.evaluate(() => window.testEditor!.view.dom.children[1800].scrollIntoView());
    await expect
      .poll(() => page.evaluate(() => window.testEditor!.view.dom.children[1800].querySelector('.hljs-keyword')?.textContent ?? null), { timeout: 15_000 })
      .toBe('function');
  });

  test('spelling stays off in inline code near the view, far away once drawn, and after typing there', async () => {
    await page.evaluate(() => {
      window.testEditor!.commands.setContent(Array.from({ length: 2000 }, (_, i) => `<p>Paragraph ${i} <code>code${i}</code> prose.</p>`).join(''));
      window.scrollTo(0, 0);
    });
    await expect.poll(async () => (await shown()).placeholders).toBeGreaterThan(1500);
    // What the spell checker sees for a block's code and for its prose: the nearest spellcheck setting.
    const spelling = (index: number) =>
      page.evaluate((i) => {
        const block = window.testEditor!.view.dom.children[i];
        const setting = (node: Node | null | undefined) => node?.parentElement?.closest('[spellcheck]')?.getAttribute('spellcheck') ?? null;
        const code = block.querySelector('code');
        return { code: setting(code && document.createTreeWalker(code, NodeFilter.SHOW_TEXT).nextNode()), prose: setting(block.lastChild) };
      }, index);
    expect(await spelling(2)).toEqual({ code: 'false', prose: 'true' });
    await page.evaluate(() => window.testEditor!.view.dom.children[1800].scrollIntoView());
    await expect.poll(() => spelling(1800)).toEqual({ code: 'false', prose: 'true' });
    await page.evaluate(() => {
      const editor = window.testEditor!;
      let at = 0;
      editor.state.doc.forEach((_node, offset, index) => {
        if (index === 1800) at = offset + 1;
      });
      editor.chain().focus().setTextSelection(at).run();
    });
    await page.keyboard.type('New ');
    await expect.poll(() => spelling(1800)).toEqual({ code: 'false', prose: 'true' });
    expect(await page.evaluate(() => window.testEditor!.view.dom.children[1800].textContent)).toBe('New Paragraph 1800 code1800 prose.');
  });

  test('printing still draws every block after the editor took a plugin, as it does while a file opens', async () => {
    await openLong(0);
    // The editor's plugin views are made anew, the drawn view's among them.
    await page.evaluate(() => {
      const editor = window.testEditor!;
      const Plugin = editor.state.plugins[0].constructor as new (spec: object) => never;
      editor.registerPlugin(new Plugin({}));
    });
    await page.emulateMedia({ media: 'print' });
    await expect.poll(async () => (await shown()).placeholders).toBe(0);
    await page.emulateMedia({ media: 'screen' });
    await expect.poll(async () => (await shown()).placeholders).toBeGreaterThan(BLOCKS - 400);
  });
  test('while the editor is hidden (its source shown instead), scrolling and resizing draw nothing', async () => {
    await openLong(0);
    const drawnBefore = await page.evaluate(() => window.testEditor!.view.dom.querySelectorAll(':scope > :not(.drawn-placeholder)').length);
    const updates = await page.evaluate(async () => {
      const editor = window.testEditor!;
      // The drawn view's own steps: the blocks it draws moved.
      const drawn = editor.state.plugins.find((plugin) => (plugin as unknown as { key: string }).key.startsWith('drawnView$'))!;
      let count = 0;
      const onTransaction = ({ transaction }: { transaction: import('@tiptap/pm/state').Transaction }) => {
        if (transaction.getMeta(drawn)) count += 1;
      };
      editor.on('transaction', onTransaction);
      const sheet = editor.view.dom.parentElement!;
      sheet.hidden = true;
      const frames = () => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve)));
      for (const y of [0, 3000, 9000]) {
        window.scrollTo(0, y);
        window.dispatchEvent(new Event('resize'));
        await frames();
      }
      await new Promise((resolve) => setTimeout(resolve, 300));
      sheet.hidden = false;
      window.scrollTo(0, 0);
      editor.off('transaction', onTransaction);
      return count;
    });
    expect(updates).toBe(0);
    // Shown again, it draws the same blocks as before, at their heights.
    expect(await page.evaluate(() => window.testEditor!.view.dom.querySelectorAll(':scope > :not(.drawn-placeholder)').length)).toBe(drawnBefore);
  });
});
