// Nodes built from tokens against nodes read from HTML by chromium's own parser (the unit
// test reads the HTML with jsdom's): the constructs and the real documents, equal both ways.
import { readdirSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { expect, test } from 'vitest';
import { openBrowserPage } from '../testing/browser';
import { constructs } from './fixtures/node-constructs';

const fixtures = join(import.meta.dirname, 'fixtures');
const documents = [
  ...constructs.map(([name, markdown]) => ({ name, markdown })),
  ...readdirSync(fixtures)
    .filter((name) => name.endsWith('.md'))
    .map((name) => ({ name, markdown: readFileSync(join(fixtures, name), 'utf8') })),
  ...['marked', 'katex', 'highlight.js'].map((name) => ({ name, markdown: readFileSync(`node_modules/${name}/README.md`, 'utf8') })),
];

test('in chromium, every construct and document opens through nodes as it opens through HTML', async () => {
  const { page, close } = await openBrowserPage('testing/editor.html');
  await page.waitForFunction(() => window.testEditor !== undefined);
  const parted = await page.evaluate(async (documents) => {
    // The page's own modules, from its server (written so the test runner leaves the import alone).
    const load = new Function('path', 'return import(path)') as (path: string) => Promise<Record<string, Function>>;
    const { loadMarkdown } = await load('/markdown/document.ts');
    const editor = window.testEditor!;
    const open = (markdown: string, route: string) => {
      loadMarkdown(editor, markdown, { route });
      return editor.state.doc;
    };
    const found: string[] = [];
    for (const { name, markdown } of documents) {
      const viaHtml = open(markdown, 'html');
      const viaNodes = open(markdown, 'nodes');
      if (viaNodes.eq(viaHtml)) continue;
      let i = 0;
      while (i < viaHtml.childCount && i < viaNodes.childCount && viaHtml.child(i).eq(viaNodes.child(i))) i++;
      const shown = (doc: typeof viaHtml) => (i < doc.childCount ? JSON.stringify(doc.child(i).toJSON()) : 'none');
      found.push(`${name}, block ${i}\n  html:  ${shown(viaHtml)}\n  nodes: ${shown(viaNodes)}`);
    }
    return found;
  }, documents);
  expect(parted).toEqual([]);
  await close();
});

// The list's first item holds a link address with a character reference: the token table leaves it to the HTML route.
test('in chromium, a block read through its HTML that leaves an element open is kept as written, the blocks after it their own', async () => {
  const { page, close } = await openBrowserPage('testing/editor.html');
  await page.waitForFunction(() => window.testEditor !== undefined);
  const opened = await page.evaluate(async (documents) => {
    const load = new Function('path', 'return import(path)') as (path: string) => Promise<Record<string, Function>>;
    const { loadMarkdown } = await load('/markdown/document.ts');
    const editor = window.testEditor!;
    return documents.map((markdown) => {
      loadMarkdown(editor, markdown);
      const types: string[] = [];
      editor.state.doc.forEach((node) => types.push(node.type.name === 'htmlBlock' ? `htmlBlock ${node.attrs.html}` : `${node.type.name} ${node.textContent}`));
      return types;
    });
  }, ['a <iframe src="https://x.example/">\n\nnext paragraph\n\n# last\n', 'Intro\n\n- [a link](https://x.example/?a=1&amp;b=2)\n- <table><tr><td>\n\n  cell\n\nnext paragraph\n\n- last\n']);
  expect(opened).toEqual([
    ['htmlBlock a <iframe src="https://x.example/">', 'paragraph next paragraph', 'heading last'],
    ['paragraph Intro', 'htmlBlock - [a link](https://x.example/?a=1&amp;b=2)\n- <table><tr><td>\n\n  cell', 'paragraph next paragraph', 'bulletList last'],
  ]);
  await close();
});
