// Opening a long file in chromium: lexed on a worker while the page keeps painting, with
// the same document and the same saved text as lexing on the page.
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { expect, test } from 'vitest';
import { openBrowserPage } from '../testing/browser';

const fixture = (name: string) => readFileSync(join(import.meta.dirname, 'fixtures', name), 'utf8');

// Front matter, three real READMEs repeated past the worker's threshold, CRLF line ends in
// part, the constructs the editor keeps as written (inline HTML, a footnote, linked pictures,
// an alert, an HTML block), and a link definition and the footnote at the very end.
const MARKDOWN =
  '---\r\ntitle: Long\r\n---\r\n\r\nSee [the end][end] and ==marked== [[Notes]], <kbd>Ctrl</kbd>, a note[^1], ' +
  '[![b](b.svg)](https://example.org/b) ![c](c.svg).\r\n\r\n> [!NOTE]\r\n> Kept.\r\n\r\n<div align="center">\r\n\r\n**centred**\r\n\r\n</div>\r\n\r\n' +
  Array.from({ length: 12 }, () => fixture('readme-csstype.md') + '\n' + fixture('readme-punycode.md') + '\n' + fixture('readme-generational-cache.md')).join('\n') +
  '\n[end]: https://example.org/end "The end"\n\n[^1]: The note.\n';

test('a long file is lexed on a worker a part at a time while frames keep coming; document and saves equal lexing on the page', async () => {
  expect(MARKDOWN.length).toBeGreaterThan(250_000);
  const { page, close } = await openBrowserPage('testing/editor.html');
  await page.waitForFunction(() => window.testEditor !== undefined);
  const result = await page.evaluate(async (markdown) => {
    // The page's own modules, from its server (written so the test runner leaves the import alone).
    const load = new Function('path', 'return import(path)') as (path: string) => Promise<Record<string, Function>>;
    const { loadMarkdown, loadMarkdownInSteps, saveMarkdown } = await load('/markdown/document.ts');
    const { openedDocument } = await load('/markdown/opened-document.ts');
    const editor = window.testEditor!;
    const opened = openedDocument(editor) as { isOpening(): boolean };
    const loaded = () => {
      const html = editor.getHTML();
      const saved = saveMarkdown(editor);
      // An edit in the first block: every other block is written from the file's own text.
      editor.commands.insertContentAt(editor.state.doc.child(0).nodeSize + 1, 'Edited ');
      return { html, saved, savedAfterEdit: saveMarkdown(editor) };
    };

    let frames = 0;
    let framesWhileOpening = 0;
    let running = true;
    const frame = () => {
      frames += 1;
      if (opened.isOpening()) framesWhileOpening += 1;
      if (running) requestAnimationFrame(frame);
    };
    requestAnimationFrame(frame);
    // Parts far smaller than the file, so the reference at the very end reaches back over many.
    await loadMarkdownInSteps(editor, markdown, { partChars: 20_000 });
    running = false;
    const stepped = loaded();
    const workers = performance.getEntriesByType('resource').filter((entry) => entry.name.includes('lex.worker')).length;

    loadMarkdown(editor, markdown);
    const direct = loaded();
    return { stepped, direct, framesWhileOpening, frames, workers };
  }, MARKDOWN);

  expect(result.workers).toBe(1);
  expect(result.framesWhileOpening).toBeGreaterThan(1);
  expect(result.stepped.saved).toBe(MARKDOWN);
  expect(result.stepped.html).toBe(result.direct.html);
  expect(result.stepped.savedAfterEdit).toBe(result.direct.savedAfterEdit);
  // The edit changed one line and kept the rest byte for byte, front matter and CRLF included.
  expect(result.stepped.savedAfterEdit).toBe(MARKDOWN.replace('See [the end]', 'Edited See [the end]'));
  expect(result.stepped.html).toContain('href="https://example.org/end"');
  // The worker's lexer knows the same extensions as the page's.
  for (const made of ['<kbd', 'data-footnote-ref', 'data-html-block', 'href="https://example.org/b"']) expect(result.stepped.html).toContain(made);
  await close();
});
