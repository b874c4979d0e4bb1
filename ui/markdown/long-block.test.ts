import type { Editor } from '@tiptap/core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { loadMarkdown, saveMarkdown } from './document';
import { headlessEditor } from '../testing/headless-editor';

// A paragraph of one long line: words, or one word, beside a short block on each side.
const WORDS = 'the quick brown fox jumps over a lazy dog '.repeat(1_000).trimEnd();
const WORD = 'abcdefghij'.repeat(3_000);
const file = (line: string, eol = '\n') => ['# Title', '', line, '', 'After.', ''].join(eol);

type Edit = (editor: Editor, start: number, end: number) => void;
const insert = (text: string, where: 'middle' | 'end' = 'middle'): Edit => (editor, start, end) => {
  const at = where === 'end' ? end : start + Math.floor((end - start) / 2);
  editor.view.dispatch(editor.state.tr.insertText(text, at));
};
const remove = (length: number): Edit => (editor, start, end) => {
  const at = start + Math.floor((end - start) / 2);
  editor.view.dispatch(editor.state.tr.delete(at, at + length));
};

/** Content start and end of the longest textblock. */
function longest(editor: Editor): [number, number] {
  let found: [number, number] = [0, 0];
  editor.state.doc.descendants((node, pos) => {
    if (node.isTextblock && node.content.size > found[1] - found[0]) found = [pos + 1, pos + 1 + node.content.size];
  });
  return found;
}

/** Whether `after` is `before` with text put in at one place, or taken out at one place. */
function onlyChange(before: string, after: string, typed: string, removed: number): boolean {
  let prefix = 0;
  while (prefix < before.length && before[prefix] === after[prefix]) prefix += 1;
  let suffix = 0;
  const shorter = Math.min(before.length, after.length);
  while (suffix < shorter - prefix && before[before.length - 1 - suffix] === after[after.length - 1 - suffix]) suffix += 1;
  const added = after.slice(prefix, after.length - suffix);
  const taken = before.slice(prefix, before.length - suffix);
  return after.length - before.length === typed.length - removed && (typed ? added.length <= typed.length && typed.includes(added) : added === '') && taken.length <= removed;
}

describe('an edit in a very long line', () => {
  let editor: Editor;
  beforeAll(() => {
    editor = headlessEditor();
  });
  afterAll(() => editor.destroy());

  // Each saved file must read back as the edited document; a plain change must change only
  // what was typed, byte for byte.
  const cases: { name: string; text: string; edit: Edit; typed: string; removed?: number; exact: boolean }[] = [
    { name: 'letters in the middle of a line of words', text: file(WORDS), edit: insert('tessel'), typed: 'tessel', exact: true },
    { name: 'a space in the middle of one long word', text: file(WORD), edit: insert(' '), typed: ' ', exact: true },
    { name: 'letters at the end of the line', text: file(WORDS), edit: insert('xyz', 'end'), typed: 'xyz', exact: true },
    { name: 'letters taken out of the middle', text: file(WORDS), edit: remove(5), typed: '', removed: 5, exact: true },
    { name: 'letters in a file with CRLF line ends', text: file(WORDS, '\r\n'), edit: insert('tessel'), typed: 'tessel', exact: true },
    { name: 'letters in a line with an entity and emphasis far off', text: file(`&amp; *one* ${WORDS}`), edit: insert('tessel'), typed: 'tessel', exact: true },
    { name: 'an asterisk between words', text: file(`${WORDS} *`), edit: insert('*'), typed: '*', exact: false },
    { name: 'a space beside a space', text: file(WORDS), edit: insert('  '), typed: '  ', exact: false },
    { name: 'a space at the end of the line', text: file(WORDS), edit: insert(' ', 'end'), typed: ' ', exact: false },
  ];

  it.each(cases)('$name', ({ text, edit, typed, removed = 0, exact }) => {
    loadMarkdown(editor, text);
    const [start, end] = longest(editor);
    edit(editor, start, end);
    const edited = editor.state.doc;
    const saved = saveMarkdown(editor);
    if (exact) expect(onlyChange(text, saved, typed, removed)).toBe(true);
    loadMarkdown(editor, saved);
    // Read again, the document is the edited one (a space at a line's end is not kept by Markdown).
    if (typed.endsWith(' ') && !exact) expect(editor.state.doc.textContent).toBe(edited.textContent.replace(/ +(?=After\.$)/, '').replace(/ {2,}/g, ' '));
    else expect(editor.state.doc.toJSON()).toEqual(edited.toJSON());
  }, 60_000);
});
