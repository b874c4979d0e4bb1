import type { Editor } from '@tiptap/core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { loadMarkdown, saveMarkdown } from './document';
import { spliceEdit } from './long-block';
import { headlessEditor } from '../testing/headless-editor';

// A paragraph of one long line: words, or one word, beside a short block on each side.
const WORDS = 'the quick brown fox jumps over a lazy dog '.repeat(1_000).trimEnd();
const WORD = 'abcdefghij'.repeat(3_000);
const NUMBERED = Array.from({ length: 4_000 }, (_, i) => `n${i}`).join(' ');
const REFERENCES = Array.from({ length: 2_500 }, (_, i) => `word${i}end[^${i + 1}]`).join(' ');
const DEFINITIONS = Array.from({ length: 2_500 }, (_, i) => `[^${i + 1}]: Note ${i + 1}.`).join('\n\n');
const file = (line: string, eol = '\n') => ['# Title', '', line, '', 'After.', ''].join(eol);

type Edit = (editor: Editor, start: number, end: number) => void;
const insert = (text: string, where: 'middle' | 'end' = 'middle'): Edit => (editor, start, end) => {
  const at = where === 'end' ? end : start + Math.floor((end - start) / 2);
  editor.view.dispatch(editor.state.tr.insertText(text, at));
};
/** Letters put in after the first `needle` in a text node. */
const insertAfter = (needle: string, text: string): Edit => (editor) => {
  let at = -1;
  editor.state.doc.descendants((node, pos) => {
    if (at < 0 && node.isText && node.text!.includes(needle)) at = pos + node.text!.indexOf(needle) + needle.length;
  });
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
    { name: 'letters among words with emphasis, a link and a footnote far off', text: `${file(`*one* [a link](https://example.com) ${NUMBERED}[^n]`)}\n[^n]: Note.\n`, edit: insertAfter('n2000', 'tessel'), typed: 'tessel', exact: true },
    { name: 'letters inside a word between footnote references', text: `${file(REFERENCES)}\n${DEFINITIONS}\n`, edit: insertAfter('word100', 'xyz'), typed: 'xyz', exact: true },
    // Written otherwise than it reads, the line goes the ordinary way; it still reads the same.
    { name: 'letters in a line holding a character reference', text: file(`&amp; ${NUMBERED}`), edit: insertAfter('n2000', 'tessel'), typed: 'tessel', exact: false },
    { name: 'letters beside a footnote reference', text: `${file(REFERENCES)}\n${DEFINITIONS}\n`, edit: insertAfter('word1000end', 'xyz'), typed: 'xyz', exact: false },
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

describe('the splice of a typed change into the written line', () => {
  let editor: Editor;
  beforeAll(() => {
    editor = headlessEditor();
  });
  afterAll(() => editor.destroy());

  // The block as written, the edit, and the written block the splice must give (undefined: it
  // must decline, and the block is written the ordinary way).
  const LINKED = `*one* [a link](https://example.com/n2000) ${NUMBERED}`;
  // The words round n2000, as a link's title holds them: not in the text, only in the file.
  const middle = NUMBERED.indexOf(' n2000 ');
  const AROUND = NUMBERED.slice(middle - 60, middle + 60).trim();
  const cases: [string, string, Edit, string | undefined][] = [
    ['plain words', WORDS, insert('tessel'), undefined],
    ['among constructs far off', LINKED, insertAfter(' n2000', 'xy'), LINKED.replace(' n2000 ', ' n2000xy ')],
    ['inside a word between references', REFERENCES, insertAfter('word100', 'xyz'), REFERENCES.replace(' word100end[', ' word100xyzend[')],
    ['words that also stand in a link\'s title', `[a link](https://example.com "${AROUND}") ${NUMBERED}`, insertAfter(' n2000', 'xy'), undefined],
    ['a character reference in the line', `&amp; ${NUMBERED}`, insertAfter('n2000', 'xy'), undefined],
    ['an asterisk typed', LINKED, insertAfter(' n2000', '*'), undefined],
    ['at the end of a run of text, beside a reference', REFERENCES, insertAfter('word1000end', 'xyz'), undefined],
  ];

  it.each(cases)('%s', (_name, line, edit, expected) => {
    loadMarkdown(editor, file(line));
    const opened = editor.state.doc.child(1);
    const [start, end] = longest(editor);
    edit(editor, start, end);
    const result = spliceEdit(opened, line, editor.state.doc.child(1));
    if (line === WORDS) expect(result).toBe(editor.state.doc.child(1).textContent);
    else expect(result).toBe(expected);
  });
});
