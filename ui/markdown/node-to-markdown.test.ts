import { readFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { getHTMLFromFragment } from '@tiptap/core';
import { Fragment, Schema, type Node as ProseMirrorNode } from '@tiptap/pm/model';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { loadMarkdown } from './document';
import { htmlToMarkdown } from './html-to-markdown';
import { blockEntries, inlineEntries, markEntries, nodesToMarkdown, UnwritableError } from './node-to-markdown';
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

describe('one entry per node and mark type', () => {
  it('has an entry for every node and mark type of the editor', () => {
    const written = new Set([...Object.keys(blockEntries), ...Object.keys(inlineEntries), 'doc', 'text']);
    expect(Object.keys(editor.schema.nodes).filter((name) => !written.has(name))).toEqual([]);
    expect(Object.keys(editor.schema.marks).filter((name) => !(name in markEntries))).toEqual([]);
  });

  it('refuses a node or a mark it has no entry for instead of writing its text', () => {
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

/** Where the HTML route lost what the editor held. */
const htmlRouteLost: Record<string, string> = {
  'example 333': 'a no-break space at the end of a paragraph',
  'example 334': 'a paragraph holding only a no-break space',
};

describe('the HTML route and the node route', () => {
  it('write the same, or text that opens as the same document, for the CommonMark examples and real documents', () => {
    const differing: string[] = [];
    const other = headlessEditor();
    try {
      for (const { name, markdown } of documents) {
        loadMarkdown(editor, markdown);
        const nodes = topLevel(editor.state.doc);
        const byNodes = nodesToMarkdown(nodes);
        const byHtml = htmlToMarkdown(getHTMLFromFragment(Fragment.fromArray(nodes), editor.schema));
        if (byNodes === byHtml) continue;
        differing.push(name);
        loadMarkdown(other, byHtml);
        loadMarkdown(editor, byNodes);
        if (!(name in htmlRouteLost)) expect(editor.state.doc.toJSON(), name).toEqual(other.state.doc.toJSON());
      }
    } finally {
      other.destroy();
    }
    // Most write exactly alike: the differences are the ones the dialect table shows.
    expect(differing.length).toBeLessThan(documents.length / 10);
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
