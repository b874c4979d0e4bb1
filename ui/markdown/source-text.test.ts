import { readFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import type { Editor } from '@tiptap/core';
import type { Node as ProseMirrorNode } from '@tiptap/pm/model';
import { undo, redo } from '@tiptap/pm/history';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { loadMarkdown, saveMarkdown } from './document';
import { documentSource, readSourceBack } from './source-text';
import { openedDocument } from './opened-document';
import { textRevisionOf } from './text-revision';
import { headlessEditor } from '../testing/headless-editor';

const require = createRequire(import.meta.url);
const commonmark = require('commonmark-spec') as { tests: { markdown: string; number: number }[] };

const documents = [
  ...commonmark.tests.map((t) => ({ name: `example ${t.number}`, markdown: t.markdown.replace(/→/g, '\t') })),
  ...['ui/markdown/fixtures/notes.md', 'ui/markdown/fixtures/readme-csstype.md', 'node_modules/marked/README.md', 'node_modules/katex/README.md'].map(
    (path) => ({ name: path, markdown: readFileSync(path, 'utf8') }),
  ),
];

function children(doc: ProseMirrorNode): ProseMirrorNode[] {
  const nodes: ProseMirrorNode[] = [];
  doc.forEach((node) => nodes.push(node));
  return nodes;
}

/** The end of the document's last text block that is not code, or -1. */
function lastTextEnd(doc: ProseMirrorNode): number {
  let end = -1;
  doc.descendants((node, pos) => {
    if (node.isTextblock && !node.type.spec.code) end = pos + node.nodeSize - 1;
  });
  return end;
}

/** Where two texts differ: [start, end in a, end in b). */
function difference(a: string, b: string): [number, number, number] {
  const limit = Math.min(a.length, b.length);
  let start = 0;
  while (start < limit && a[start] === b[start]) start++;
  let tail = 0;
  while (tail < limit - start && a[a.length - 1 - tail] === b[b.length - 1 - tail]) tail++;
  return [start, a.length - tail, b.length - tail];
}

/** A new line of text put in before the line at the middle of the text. */
function editInMiddle(text: string): string {
  const at = text.indexOf('\n', Math.floor(text.length / 2));
  const cut = at < 0 ? text.length : at + 1;
  return `${text.slice(0, cut)}Inserted in the source.\n\n${text.slice(cut)}`;
}

describe('switching to the source and back', () => {
  let editor: Editor;
  let fresh: Editor;
  beforeAll(() => {
    editor = headlessEditor();
    fresh = headlessEditor();
  });
  afterAll(() => {
    editor.destroy();
    fresh.destroy();
  });

  it('without an edit, leaves every document as it was: the same nodes, and a save writes the file', () => {
    const wrong: string[] = [];
    for (const { name, markdown } of documents) {
      loadMarkdown(editor, markdown);
      const doc = editor.state.doc;
      const source = documentSource(editor);
      if (source.markdown !== markdown) wrong.push(`${name}: shown differently`);
      const back = readSourceBack(editor, source, source.markdown);
      if (back.changed || editor.state.doc !== doc || saveMarkdown(editor) !== markdown) wrong.push(`${name}: changed`);
    }
    expect(wrong).toEqual([]);
  }, 120_000);

  it('with one edit in the source, writes exactly that text, and keeps every block away from the edit', () => {
    const wrong: string[] = [];
    for (const { name, markdown } of documents) {
      loadMarkdown(editor, markdown);
      const before = children(editor.state.doc);
      const source = documentSource(editor);
      const edited = editInMiddle(markdown);
      readSourceBack(editor, source, edited);
      if (saveMarkdown(editor) !== edited) wrong.push(`${name}: saved otherwise`);
      // The document is the one the edited text opens as: no block kept where its reading changed.
      loadMarkdown(fresh, edited);
      if (JSON.stringify(editor.state.doc.content.toJSON()) !== JSON.stringify(fresh.state.doc.content.toJSON())) wrong.push(`${name}: reads otherwise than the text opened`);
      // Blocks a blank line or more before the edit stay the very nodes they were.
      const [start] = difference(markdown, edited);
      const after = children(editor.state.doc);
      for (const run of source.written) {
        if (!markdown.slice(run.end, start).includes('\n\n')) break;
        for (let i = run.from; i < run.from + run.count; i++) if (after[i] !== before[i]) wrong.push(`${name}: block ${i} before the edit is a new node`);
      }
    }
    expect(wrong).toEqual([]);
  }, 120_000);

  it('after an edit in the formatted view, the source shows it and every other line as the file has it', () => {
    const wrong: string[] = [];
    for (const { name, markdown } of documents) {
      loadMarkdown(editor, markdown);
      const { written } = documentSource(editor);
      const end = lastTextEnd(editor.state.doc);
      if (end < 0) continue;
      editor.view.dispatch(editor.state.tr.insertText('typed', end));
      const shown = documentSource(editor).markdown;
      const [start, oldEnd, newEnd] = difference(markdown, shown);
      if (!shown.slice(start, newEnd).includes('typed')) wrong.push(`${name}: edit not shown`);
      // The difference lies inside the edited block's text: every other line is as the file has it.
      const index = editor.state.doc.childCount - 1 - [...children(editor.state.doc)].reverse().findIndex((node) => node.textContent.includes('typed'));
      const run = written.find((r) => index >= r.from && index < r.from + r.count);
      const next = written.find((r) => run && r.from >= run.from + run.count);
      // The editor's own empty paragraph in a file of no visible block came from no text.
      if (!run) continue;
      if (start < run.start || oldEnd > (next?.start ?? markdown.length)) wrong.push(`${name}: changed beyond its block`);
    }
    expect(wrong).toEqual([]);
  }, 120_000);
});

describe('reading edited source back', () => {
  let editor: Editor;
  beforeAll(() => {
    editor = headlessEditor();
  });
  afterAll(() => editor.destroy());

  const cases: { name: string; file: string; edit: (text: string) => string }[] = [
    {
      name: 'front matter',
      file: '---\ntitle: One\n---\n\n# Heading\n\nText.\n',
      edit: (text) => text.replace('title: One', 'title: Two\ntags: [a]'),
    },
    {
      name: 'a link definition, which no node holds',
      file: 'See [the site][s].\n\n[s]: https://a.example\n',
      edit: (text) => text.replace('https://a.example', 'https://b.example "Title"'),
    },
    {
      name: 'raw HTML',
      file: 'Before.\n\n<div align="center">\n  <b>Bold</b>\n</div>\n\nAfter.\n',
      edit: (text) => text.replace('<b>Bold</b>', '<i>Slanted</i>'),
    },
    {
      name: 'a blank line only',
      file: 'One.\n\nTwo.\n',
      edit: (text) => text.replace('\n\n', '\n\n\n'),
    },
    {
      name: 'emphasis written another way, the same nodes',
      file: 'A *word* here.\n\nOther.\n',
      edit: (text) => text.replace('*word*', '_word_'),
    },
    {
      name: 'CRLF line endings',
      file: '# Title\r\n\r\nFirst line.\r\n\r\n- item\r\n- item two\r\n',
      edit: (text) => text.replace('First line.', 'First line, edited.'),
    },
    {
      name: 'the symbol for a control typed beside the control',
      file: 'A\0B and \u241b.\n\nNext.\n',
      edit: (text) => text.replace('Next.', 'Next \u2400 typed.'),
    },
    {
      name: 'a fence opened that takes in the rest',
      file: 'One.\n\nTwo.\n\nThree.\n',
      edit: (text) => text.replace('Two.', '```\nTwo.'),
    },
  ];

  it.each(cases)('$name: saved as typed, edited, one undo step back to the file byte for byte', ({ file, edit }) => {
    loadMarkdown(editor, file);
    const opened = editor.state.doc;
    const openedRevision = textRevisionOf(editor.state);
    const source = documentSource(editor);
    expect(source.markdown).toBe(file);
    const edited = edit(file);
    expect(readSourceBack(editor, source, edited).changed).toBe(true);
    expect(saveMarkdown(editor)).toBe(edited);
    // An edit, even where no node changed: the text revision moved on.
    expect(textRevisionOf(editor.state)).not.toBe(openedRevision);

    expect(undo(editor.state, editor.view.dispatch)).toBe(true);
    expect(editor.state.doc.eq(opened)).toBe(true);
    expect(textRevisionOf(editor.state)).toBe(openedRevision);
    expect(saveMarkdown(editor)).toBe(file);
    expect(redo(editor.state, editor.view.dispatch)).toBe(true);
    expect(saveMarkdown(editor)).toBe(edited);
  });

  it('keeps the untouched blocks the same nodes and writes a later edit beside them as the file had them', () => {
    loadMarkdown(editor, 'Intro *with* emphasis.\n\nMiddle.\n\n* one\n* two\n');
    const [intro, , list] = children(editor.state.doc);
    readSourceBack(editor, documentSource(editor), 'Intro *with* emphasis.\n\nMiddle, edited.\n\n* one\n* two\n');
    const after = children(editor.state.doc);
    expect(after[0]).toBe(intro);
    expect(after[2]).toBe(list);
    expect(after[1].textContent).toBe('Middle, edited.');
    // Then in the formatted view: the list keeps its own markers.
    const end = lastTextEnd(editor.state.doc);
    editor.view.dispatch(editor.state.tr.insertText('!', end));
    expect(saveMarkdown(editor)).toBe('Intro *with* emphasis.\n\nMiddle, edited.\n\n* one\n* two!\n');
  });

  it('reads a text that lost every block as an empty document', () => {
    loadMarkdown(editor, 'Only.\n');
    readSourceBack(editor, documentSource(editor), '');
    expect(editor.state.doc.childCount).toBe(1);
    expect(saveMarkdown(editor)).toBe('');
  });
});

/** A small, seeded generator: the same edits on every run. */
function random(seed: number): () => number {
  let state = seed >>> 0;
  return () => {
    state = (state * 1664525 + 1013904223) >>> 0;
    return state / 2 ** 32;
  };
}

// What an edit may type: text, and the marks that open, close or join blocks.
const TYPED = ['word', '\n', '\n\n', '```\n', '~~~', '- ', '1. ', '  ', '    ', '---\n', '===', '# ', '> ', '<div>\n', '</div>', '<!--', '-->', '|a|b|\n|-|-|\n', '[^n]', '*', '`', '\\'];

/** One edit at a random place (more often at a line's start): something typed, or a few characters taken out. */
function randomEdit(text: string, next: () => number): string {
  let at = Math.floor(next() * (text.length + 1));
  if (next() < 0.5) at = text.lastIndexOf('\n', at - 1) + 1;
  if (next() < 0.3) return text.slice(0, at) + text.slice(Math.min(text.length, at + 1 + Math.floor(next() * 12)));
  return text.slice(0, at) + TYPED[Math.floor(next() * TYPED.length)] + text.slice(at);
}

describe('reading back only around the edit', () => {
  let around: Editor;
  let whole: Editor;
  beforeAll(() => {
    around = headlessEditor();
    whole = headlessEditor();
  });
  afterAll(() => {
    around.destroy();
    whole.destroy();
  });

  it('reads every document after random single edits as a reading of the whole text does', () => {
    const next = random(31);
    const wrong: string[] = [];
    let read = 0;
    let readAround = 0;
    const crlf = { name: 'notes.md with CRLF line endings', markdown: readFileSync('ui/markdown/fixtures/notes.md', 'utf8').replace(/\n/g, '\r\n') };
    for (const { name, markdown } of [...documents, crlf]) {
      const edits = markdown.length > 2000 ? 40 : 2;
      for (let e = 0; e < edits; e++) {
        const edited = randomEdit(markdown, next);
        if (edited === markdown) continue;
        loadMarkdown(around, markdown);
        const back = readSourceBack(around, documentSource(around), edited);
        loadMarkdown(whole, markdown);
        readSourceBack(whole, documentSource(whole), edited, { whole: true });
        read++;
        if (back.around) readAround++;
        // A textarea left open takes in the reading's own block markers, each reading's differently.
        const json = (editor: Editor) => JSON.stringify(editor.state.doc.toJSON()).replace(/tessel-block-[a-z0-9]+:/g, 'marker:');
        const blocks = (editor: Editor) => openedDocument(editor).file!.blocks.map((block) => [block.text, block.nodes.length]);
        const where = `${name}, edit ${JSON.stringify(difference(markdown, edited))}`;
        if (json(around) !== json(whole)) wrong.push(`${where}: other nodes`);
        else if (JSON.stringify(blocks(around)) !== JSON.stringify(blocks(whole))) wrong.push(`${where}: other blocks`);
        else if (saveMarkdown(around) !== edited) wrong.push(`${where}: saved otherwise`);
      }
    }
    expect(wrong).toEqual([]);
    // Most edits are read around the edit; only definitions and HTML left open need the whole.
    expect(readAround).toBeGreaterThan(read * 0.6);
  }, 300_000);

  it('after reading around an edit, a further edit elsewhere reads as the whole does', () => {
    const markdown = readFileSync('node_modules/marked/README.md', 'utf8');
    const next = random(7);
    let text = markdown;
    loadMarkdown(around, markdown);
    for (let e = 0; e < 10; e++) {
      const edited = randomEdit(text, next);
      readSourceBack(around, documentSource(around), edited);
      text = edited;
    }
    loadMarkdown(whole, text);
    expect(around.state.doc.toJSON()).toEqual(whole.state.doc.toJSON());
    expect(saveMarkdown(around)).toBe(text);
  }, 60_000);
});
