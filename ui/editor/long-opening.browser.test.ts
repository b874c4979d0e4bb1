// Opening a file in parts: the first screen's blocks, once drawn, are kept while the rest
// arrives, whether the whole turns out long (drawn near the view) or not (drawn whole).
import { expect, test } from 'vitest';
import { openBrowserPage } from '../testing/browser';

const paragraphs = (count: number, words: number) =>
  Array.from({ length: count }, (_, i) => `Paragraph ${i} ${'and some words '.repeat(words)}end.\n\n`).join('');

const CASES = [
  // Long by its blocks: drawn near the view once it is in.
  { name: 'a long document', markdown: paragraphs(3000, 6), placeholders: true },
  // As many characters, few blocks: drawn whole.
  { name: 'a document of few long blocks', markdown: paragraphs(400, 45), placeholders: false },
];

test.each(CASES)('$name: the first screen is drawn once, and the rest arrives around it', async ({ markdown, placeholders }) => {
  // Past the size from which the first screen goes in before the rest.
  expect(markdown.length).toBeGreaterThan(250_000);
  const { page, close } = await openBrowserPage('testing/editor.html');
  await page.waitForFunction(() => window.testEditor !== undefined);
  const result = await page.evaluate(async (text) => {
    // The page's own modules, from its server (written so the test runner leaves the import alone).
    const load = new Function('path', 'return import(path)') as (path: string) => Promise<Record<string, Function>>;
    const { loadMarkdownInSteps, saveMarkdown } = await load('/markdown/document.ts');
    const editor = window.testEditor!;
    let first: Element | null = null;
    let blocksAtFirst = 0;
    await loadMarkdownInSteps(editor, text, {
      onFirstPart: () => {
        first = editor.view.dom.children[0];
        blocksAtFirst = editor.state.doc.childCount;
      },
    });
    return {
      blocksAtFirst,
      blocks: editor.state.doc.childCount,
      sameFirst: first !== null && editor.view.dom.children[0] === first,
      firstText: editor.view.dom.children[0].textContent,
      placeholders: editor.view.dom.querySelectorAll(':scope > .drawn-placeholder').length,
      saved: saveMarkdown(editor) === text,
    };
  }, markdown);
  expect(result.blocksAtFirst).toBeGreaterThan(0);
  expect(result.blocks).toBeGreaterThan(result.blocksAtFirst);
  expect(result.sameFirst).toBe(true);
  expect(result.firstText).toContain('Paragraph 0');
  expect(result.placeholders > 0).toBe(placeholders);
  expect(result.saved).toBe(true);
  await close();
});
