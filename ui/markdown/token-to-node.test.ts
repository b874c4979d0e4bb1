import { readdirSync, readFileSync, statSync } from 'node:fs';
import { createRequire } from 'node:module';
import { join } from 'node:path';
import type { Editor } from '@tiptap/core';
import type { Node as ProseMirrorNode } from '@tiptap/pm/model';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { loadMarkdown, saveMarkdown } from './document';
import { marked } from './markdown-to-html';
import { blockToNodes } from './token-to-node';
import { headlessEditor } from '../testing/headless-editor';

// The oracle for building nodes from tokens: every document opened through the
// token table must be the very document the HTML route makes of it.

let editor: Editor;
beforeAll(() => {
  editor = headlessEditor();
});
afterAll(() => editor.destroy());

function open(markdown: string, route: 'nodes' | 'html'): ProseMirrorNode {
  loadMarkdown(editor, markdown, { route });
  return editor.state.doc;
}

/** The top-level blocks where the two routes part, each shown both ways; none when the documents are equal. */
function differences(markdown: string): string[] {
  const viaHtml = open(markdown, 'html');
  const viaNodes = open(markdown, 'nodes');
  if (viaNodes.eq(viaHtml)) return [];
  const out: string[] = [];
  for (let i = 0; i < Math.max(viaHtml.childCount, viaNodes.childCount); i++) {
    const a = i < viaHtml.childCount ? viaHtml.child(i) : null;
    const b = i < viaNodes.childCount ? viaNodes.child(i) : null;
    if (a && b && a.eq(b)) continue;
    out.push(`block ${i}\n  html:  ${JSON.stringify(a?.toJSON())}\n  nodes: ${JSON.stringify(b?.toJSON())}`);
    if (out.length >= 3) break;
  }
  return out;
}

/** Whether every top-level token of the text has an entry that builds it. */
function builtFromTokens(markdown: string): boolean {
  return marked.lexer(markdown).every((token) => blockToNodes(editor.schema, token) !== undefined);
}

// [construct, Markdown, built from its tokens (false: it keeps the HTML route)]
const constructs: [string, string, boolean][] = [
  ['paragraph with soft breaks and runs of spaces', 'one  two\nthree\n   four', true],
  ['emphasis, strong, strike, highlight nested', '*a **b ~~c ==d== e~~** f* _g_ __h__', true],
  ['code span, alone and inside marks and a link', 'x `a  b` **`c`** [the `foo` option](https://x.org)', true],
  ['escapes and character references', '\\*not\\* &copy; &nbsp;x &#42; &amp;amp; &copyx; &unknown; a&b', true],
  ['hard breaks: spaces and backslash, and the space after them', 'a  \n b\\\nc  \n*d*', true],
  ['ATX and setext headings', '# One *1*\n\nTwo\n===\n\n###### six ######', true],
  ['links: inline with title, reference, autolinks, relative, refused', '[a](docs/x.md "T") [b][r] <https://x.org/?a=1&b=2> www.example.org [c](javascript:alert(1)) [d](<a b>)\n\n[r]: https://r.org', true],
  ['link address with a character reference', '[a](https://x.org/?a=1&amp;b=2)', false],
  ['pictures: inline, linked, titled, numeric alt', '![alt *x*](a.png "t") [![npm](b.svg)](https://npm.im/x) ![1](c.png)', true],
  ['fenced, tilde, indented and empty code', '```js title\nlet a  =  1;\n\n```\n\n~~~\nx\n~~~\n\n    indented\n\n\n```\n```', true],
  ['quotes, nested, with an alert and an empty one', '> [!NOTE]\n> text\n>\n> > inner\n\n>', true],
  ['tight and loose bullet lists, nested', '- a\n- b\n  - c\n    d\n\n* e\n\n* f\n\n  g', true],
  ['ordered lists with starts and delimiters', '3. a\n4. b\n\n0) c\n\n1. d', true],
  ['task list, checked and not, nested', '- [ ] a\n- [x] b\n  - [X] c', true],
  ['a task item in a list of other items', '- [ ] a\n- b\n\n1. [x] c', true],
  ['empty items, and an item that opens with a list (the parser moves the list out)', '-\n- \n- - a', false],
  ['table with alignment, empty cells, inline content, pipes', '| a | b | c |\n|:-|:-:|--:|\n| *x* | | `\\|` |\n| [l](u) |', true],
  ['table without body rows', '| a |\n|---|', true],
  ['wiki links with alias, and a highlight', '[[Note]] [[Note|alias]] [[ x | y ]] ==mark==', true],
  ['footnotes: reference and definition', 'text[^1] and[^n].\n\n[^1]: note *one*\n    more\n\n[^n]: second', true],
  ['thematic breaks', '***\n\n- - -', true],
  ['HTML blocks kept as written', '<div align="center">\n  <b>x</b>\n</div>\n\n<details>\n<summary>s</summary>\n\nbody\n\n</details>', true],
  ['HTML blocks the editor reads into its own nodes', '<table><tr><td>x</td></tr></table>\n\n<ul><li>a</li></ul>', false],
  ['inline HTML kept around words, in runs, empty, as tokens, and line breaks', 'a <kbd>Ctrl</kbd><kbd>C</kbd><kbd>V</kbd> <kbd>x</kbd> b<br>  c <br/>\nd <span title="t">s **<sup>2</sup>**</span> <!-- c --> <span></span> <foo> </br>', true],
  ['inline HTML in cells, items, headings and link text', '# <sup>1</sup> h\n\n| <kbd>a</kbd> | b<br>c |\n|-|-|\n\n- <kbd>k</kbd> x\n- [ ] <sub>y</sub>\n\n[<kbd>k</kbd>](u)', true],
  ['inline HTML the editor has marks of its own for, and links', 'a <em>e</em> <a href="u">l</a>', false],
  ['inline HTML left open or nested in itself', 'a <span>b\n\n<sup><sup>c</sup></sup>', false],
  ['HTML block opening a list item', '- <b>x</b>\n- y', false],
  ['link definitions only', '[a]: https://a.org\n[b]: /b', true],
];

describe('nodes from tokens', () => {
  it.each(constructs)('%s: the same document both ways', (_name, markdown, built) => {
    expect(differences(markdown)).toEqual([]);
    expect(builtFromTokens(markdown)).toBe(built);
  });

  it('a block the HTML route needs keeps its neighbours built from tokens, in order', () => {
    const markdown = '# a\n\n<table><tr><td>x</td></tr></table>\n\npara *b*\n\n<em>c</em> d\n\n- e';
    expect(differences(markdown)).toEqual([]);
    open(markdown, 'nodes');
    editor.commands.insertContentAt(editor.state.doc.content.size - 3, '!');
    expect(saveMarkdown(editor)).toBe(markdown.replace(/- e$/, '- e!'));
  });

  it('HTML left open across blank lines still swallows the blocks after it, built or not', () => {
    const markdown = '<table>\n\n# heading in it\n\n<tr><td>x</td></tr>\n\n</table>\n\nafter';
    expect(differences(markdown)).toEqual([]);
    open(markdown, 'nodes');
    expect(saveMarkdown(editor)).toBe(markdown);
  });
});

const require = createRequire(import.meta.url);
const commonmark = require('commonmark-spec') as { tests: { markdown: string; number: number }[] };

function readmes(dir: string, depth: number, found: string[] = []): string[] {
  for (const name of readdirSync(dir).sort()) {
    const path = join(dir, name);
    if (/^readme\.md$/i.test(name)) found.push(path);
    else if (depth > 0 && !name.startsWith('.') && statSync(path).isDirectory()) readmes(path, depth - 1, found);
  }
  return found;
}

describe('the same documents both ways', () => {
  it('every CommonMark example', () => {
    const parted = commonmark.tests
      .map((t) => ({ number: t.number, found: differences(t.markdown.replace(/→/g, '\t')) }))
      .filter((t) => t.found.length > 0);
    expect(parted).toEqual([]);
  }, 120_000);

  const documents = [
    ...readdirSync('ui/markdown/fixtures').filter((name) => name.endsWith('.md')).map((name) => join('ui/markdown/fixtures', name)),
    // The benchmark's documents are made of these.
    ...readmes('node_modules', 2),
  ];
  it('the fixtures and every README the benchmark reads', () => {
    const parted = documents.map((path) => ({ path, found: differences(readFileSync(path, 'utf8')) })).filter((d) => d.found.length > 0);
    expect(parted).toEqual([]);
  }, 300_000);
});
