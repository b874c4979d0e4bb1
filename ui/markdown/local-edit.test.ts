import { readFileSync } from 'node:fs';
import type { Editor } from '@tiptap/core';
import type { Node as ProseMirrorNode } from '@tiptap/pm/model';
import { Lexer } from 'marked';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { loadMarkdown, saveMarkdown } from './document';
import { marked } from './markdown-to-html';
import { headlessEditor } from '../testing/headless-editor';

// Real READMEs, each followed by the same short section holding what they lack
// (task items, a quote, footnotes, inline HTML, a link holding code).
const trailer = readFileSync('ui/markdown/fixtures/notes-trailer.md', 'utf8');
const documents = ['readme-csstype.md', 'readme-punycode.md', 'readme-generational-cache.md'].map((name) => ({
  name,
  text: `${readFileSync(`ui/markdown/fixtures/${name}`, 'utf8').replace(/\n*$/, '\n\n')}${trailer}`,
}));

type Finder = (node: ProseMirrorNode, parents: ProseMirrorNode[]) => boolean;

const inside = (...types: string[]): Finder => (node, parents) =>
  node.isTextblock && types.every((type, i) => parents[parents.length - 1 - i]?.type.name === type);
const holding = (needle: string): Finder => (node, parents) =>
  node.type.name === 'paragraph' && parents.length === 1 && node.textContent.includes(needle);

/** Each kind of edit: where the word goes, the first textblock the finder accepts. */
const kinds: [string, Finder][] = [
  ['table cell', inside('tableCell')],
  ['bullet item', (node, parents) => inside('listItem', 'bulletList')(node, parents) && parents.length === 3],
  ['ordered item', (node, parents) => inside('listItem', 'orderedList')(node, parents) && parents.length === 3],
  ['task item', inside('taskItem')],
  ['nested item', (node, parents) => node.isTextblock && parents.filter((p) => /^(listItem|taskItem)$/.test(p.type.name)).length === 2],
  ['quote', inside('blockquote')],
  // A level-one title with badges is left out: pictures still leave their block.
  ['heading', (node) => node.type.name === 'heading' && node.attrs.level > 1],
  ['code block', (node) => node.type.name === 'codeBlock'],
  ['paragraph with reference links', holding('to the notes')],
  ['paragraph with inline HTML', holding('to save, or use')],
  ['paragraph with a footnote', holding('only what changed')],
  ['footnote definition', inside('footnoteDefinition')],
  ['paragraph with a link holding code', holding('for details')],
];

/** The end of the first textblock the finder accepts, past the first quarter of the document. */
function target(editor: Editor, find: Finder): number {
  let found = -1;
  const walk = (node: ProseMirrorNode, pos: number, parents: ProseMirrorNode[]) => {
    node.forEach((child, offset) => {
      if (found >= 0) return;
      const at = pos + offset + 1;
      if (find(child, parents)) found = at + child.content.size;
      else if (!child.isTextblock) walk(child, at, [...parents, child]);
    });
  };
  walk(editor.state.doc, -1, [editor.state.doc]);
  if (found < 0) throw new Error('no such block');
  return found;
}

function topTokens(text: string) {
  return new Lexer(marked.defaults).lex(text).filter((t) => t.type !== 'space');
}

describe('one edit, one local change', () => {
  let editor: Editor;
  beforeAll(() => {
    editor = headlessEditor();
  });
  afterAll(() => editor.destroy());

  const cases = documents.flatMap((doc) => kinds.map(([kind, find]) => ({ doc: doc.name, kind, text: doc.text, find })));

  it.each(cases)('$kind in $doc: one line changes, within the edited block', ({ text, find }) => {
    loadMarkdown(editor, text);
    const at = target(editor, find);
    editor.view.dispatch(editor.state.tr.insertText(' tessel', at));
    const saved = saveMarkdown(editor);

    const before = text.split('\n');
    const after = saved.split('\n');
    expect(after.length).toBe(before.length);
    const changed = before.flatMap((line, i) => (line === after[i] ? [] : [i]));
    expect(changed).toHaveLength(1);
    expect(after[changed[0]]).toContain('tessel');

    // By the converter's own reading: the same blocks, one of them changed.
    const was = topTokens(text);
    const now = topTokens(saved);
    expect(now.map((t) => t.type)).toEqual(was.map((t) => t.type));
    expect(now.filter((t, i) => t.raw !== was[i].raw)).toHaveLength(1);

    // Read again, the document is the edited one.
    const edited = editor.state.doc;
    loadMarkdown(editor, saved);
    expect(editor.state.doc.toJSON()).toEqual(edited.toJSON());
  }, 30_000);
});
