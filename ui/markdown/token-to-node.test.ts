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
import { constructs } from './fixtures/node-constructs';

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

  // A table left open is kept as written, the heading after it read as a heading; an unclosed <b> is reopened by the page's parser in every later block.
  it.each(['<table>\n\n# heading in it\n\n<tr><td>x</td></tr>\n\n</table>\n\nafter', 'a <b>x\n\npara\n\nq <em>y</em> z'])(
    'HTML left open reads the same both ways and saves as written: %j',
    (markdown) => {
      expect(differences(markdown)).toEqual([]);
      open(markdown, 'nodes');
      expect(saveMarkdown(editor)).toBe(markdown);
    },
  );
});

describe('an item that opens with a block other than a paragraph', () => {
  // The page's parser would move the block out of its list; the item keeps it behind an
  // empty paragraph (an item starts with one), as the nodes the block makes on its own.
  it.each([
    ['a heading', '# Title *x*'],
    ['a setext heading', 'Title\n---'],
    ['a fence, and a paragraph after it', '```sh\nmake\n```\n\nthen'],
    ['indented code', '    code'],
    ['a quote', '> quoted\n> more'],
    ['an alert', '> [!NOTE]\n> Read this.'],
    ['a nested list', '- inner\n- other'],
    ['a nested ordered list, loose', '3. deep\n\n4. deeper'],
    ['a rule', '* * *'],
    ['a table', '| a | b |\n|---|--:|\n| 1 | 2 |'],
    ['display math', '$$\nx^2\n$$'],
  ])('%s', (_name, block) => {
    const alone = open(block, 'html');
    const list = open(`- ${block.replace(/\n/g, '\n  ')}\n- next`, 'nodes');
    expect(list.childCount).toBe(1);
    const item = list.firstChild!.firstChild!;
    expect(item.firstChild!.type.name).toBe('paragraph');
    expect(item.firstChild!.childCount).toBe(0);
    const rest: unknown[] = [];
    item.forEach((child, _offset, i) => {
      if (i > 0) rest.push(child.toJSON());
    });
    expect(rest).toEqual(alone.toJSON().content);
    expect(list.firstChild!.lastChild!.textContent).toBe('next');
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
  // Where the HTML route loses what the file holds: the parser moves a block that opens an
  // item out of its list, and drops an element it has no node for.
  const htmlRouteLoses: Record<number, string> = {
    175: 'HTML opening a list item, kept as written in the item by the token table',
    ...Object.fromEntries([7, 61, 273, 274, 278, 292, 293, 298, 299, 300, 318, 324].map((n) => [n, 'a block opening a list item, kept in the item by the token table'])),
  };

  it('every CommonMark example, but where the HTML route loses part of it', () => {
    const parted = commonmark.tests
      .map((t) => ({ number: t.number, found: differences(t.markdown.replace(/→/g, '\t')) }))
      .filter((t) => t.found.length > 0);
    expect(parted.map((t) => t.number)).toEqual(Object.keys(htmlRouteLoses).map(Number));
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
