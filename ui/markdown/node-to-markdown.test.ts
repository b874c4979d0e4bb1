import { readFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { Schema, type Node as ProseMirrorNode } from '@tiptap/pm/model';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { loadMarkdown } from './document';
import { notShownAlike } from './fixtures/commonmark-differences';
import { meaningOf } from '../testing/meaning';
import { nodesToMarkdown, UnwritableError } from './node-to-markdown';
import { headlessEditor } from '../testing/headless-editor';
import type { Editor } from '@tiptap/core';

let editor: Editor;
beforeAll(() => {
  editor = headlessEditor();
});
afterAll(() => editor.destroy());

const topLevel = (doc: ProseMirrorNode) => {
  const nodes: ProseMirrorNode[] = [];
  doc.forEach((node) => nodes.push(node));
  return nodes;
};

describe('a type without an entry', () => {
  it('is refused instead of writing its text', () => {
    const schema = new Schema({
      nodes: { doc: { content: 'block+' }, paragraph: { group: 'block', content: 'text*' }, text: {}, mystery: { group: 'block', content: 'text*' } },
      marks: { glow: {} },
    });
    const mystery = schema.nodes.mystery.create(null, schema.text('x'));
    const glowing = schema.nodes.paragraph.create(null, schema.text('x', [schema.marks.glow.create()]));
    expect(() => nodesToMarkdown([mystery])).toThrow(UnwritableError);
    expect(() => nodesToMarkdown([glowing])).toThrow(UnwritableError);
  });
});

const require = createRequire(import.meta.url);
const commonmark = require('commonmark-spec') as { tests: { markdown: string; number: number }[] };
const documents = [
  ...commonmark.tests.map((t) => ({ name: `example ${t.number}`, markdown: t.markdown.replace(/→/g, '\t') })),
  ...['ui/markdown/fixtures/notes.md', 'ui/markdown/fixtures/readme-csstype.md', 'ui/markdown/fixtures/readme-punycode.md',
    'ui/markdown/fixtures/readme-generational-cache.md', 'node_modules/marked/README.md', 'node_modules/highlight.js/README.md',
  ].map((path) => ({ name: path, markdown: readFileSync(path, 'utf8') })),
];

/** Examples the editor cannot show alike once written (fixtures/commonmark-differences.ts). */
const writtenOtherwise = Object.keys(notShownAlike).map((n) => `example ${n}`);

describe('the node writer', () => {
  it('writes text that opens as a document shown alike, for the CommonMark examples and real documents', () => {
    const other = headlessEditor();
    const differing: string[] = [];
    try {
      for (const { name, markdown } of documents) {
        loadMarkdown(editor, markdown);
        loadMarkdown(other, nodesToMarkdown(topLevel(editor.state.doc)));
        if (meaningOf(other.getHTML()) !== meaningOf(editor.getHTML())) differing.push(name);
      }
    } finally {
      other.destroy();
    }
    expect(differing).toEqual(writtenOtherwise);
  }, 120_000);
});

describe('marks at the edges of their text', () => {
  it.each([
    ['white space goes outside the delimiters', '<p>a<strong> b </strong>c</p>', 'a **b** c\n'],
    ['a line break at the end of a mark goes outside it, so the mark still closes', '<p><strong>a<br></strong>b</p>', '**a**  \nb\n'],
    ['code is written unescaped, with a longer delimiter around backticks', '<p><code>a*`b</code></p>', '``a*`b``\n'],
    ['a link holding code and bold around code keep both marks', '<p><a href="u">the <code>x</code></a> <strong><code>y</code></strong></p>', '[the `x`](u) **`y`**\n'],
  ])('%s', (_name, html, written) => {
    editor.commands.setContent(html);
    expect(nodesToMarkdown(topLevel(editor.state.doc))).toBe(written);
  });
});
