import { readFileSync } from 'node:fs';
import type { Editor } from '@tiptap/core';
import { TextSelection } from '@tiptap/pm/state';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { loadMarkdown, saveMarkdown } from '../markdown/document';
import { headlessEditor } from '../testing/headless-editor';
import { DraftMirror, utf8Length, type DraftEdit } from './draft-edits';

// A README with a table, lists, code and link definitions, then the notes with footnotes,
// a quote, inline HTML; CRLF line ends in one of the cases.
const readme = readFileSync('ui/markdown/fixtures/readme-csstype.md', 'utf8');
const trailer = readFileSync('ui/markdown/fixtures/notes-trailer.md', 'utf8');
const FILE = `${readme.replace(/\n*$/, '\n\n')}Caf\u00e9 \ud83d\ude00 text.\n\n${trailer}`;

/** The host's side: edits are byte offsets into the UTF-8 draft. */
function applyEdit(draft: Uint8Array, edit: DraftEdit): Uint8Array {
  expect(edit.size).toBe(draft.length);
  const text = new TextEncoder().encode(edit.text);
  const next = new Uint8Array(draft.length - (edit.to - edit.from) + text.length);
  next.set(draft.subarray(0, edit.from));
  next.set(text, edit.from);
  next.set(draft.subarray(edit.to), edit.from + text.length);
  return next;
}

/** The end of the first textblock holding `needle`. */
function endOf(editor: Editor, needle: string): number {
  let found = -1;
  editor.state.doc.descendants((node, pos) => {
    if (found >= 0) return false;
    if (node.isTextblock && node.textContent.includes(needle)) found = pos + 1 + node.content.size;
    return !node.isTextblock;
  });
  if (found < 0) throw new Error(`no block holds ${needle}`);
  return found;
}

type Step = (editor: Editor) => void;
const typeAt = (needle: string, text: string): Step => (editor) =>
  editor.view.dispatch(editor.state.tr.insertText(text, endOf(editor, needle)));
const enterAt = (needle: string): Step => (editor) => {
  const tr = editor.state.tr;
  editor.view.dispatch(tr.setSelection(TextSelection.create(tr.doc, endOf(editor, needle) - 3)));
  editor.commands.splitBlock();
};
const joinBackward = (needle: string): Step => (editor) => {
  const at = endOf(editor, needle);
  const start = at - editor.state.doc.resolve(at).parent.content.size;
  editor.view.dispatch(editor.state.tr.setSelection(TextSelection.create(editor.state.doc, start)));
  editor.commands.joinBackward();
};
const insertBlocks = (needle: string, html: string): Step => (editor) => {
  editor.commands.insertContentAt(editor.state.doc.resolve(endOf(editor, needle)).after(1), html);
};

const cases: { name: string; steps: Step[]; crlf?: boolean; exact: boolean }[] = [
  { name: 'typing in a paragraph, key by key', steps: [...'hello'].map((key) => typeAt('text.', key)), exact: true },
  { name: 'typing after multi-byte text', steps: [typeAt('Caf', '\u00e9!'), typeAt('Caf', ' \ud83d\ude00')], exact: true },
  { name: 'typing in a table cell and a list item', steps: [typeAt('Property', 'X'), typeAt('Pseudo types', 'Y')], exact: true },
  { name: 'typing with CRLF line ends', steps: [typeAt('text.', 'a'), typeAt('text.', 'b')], crlf: true, exact: true },
  { name: 'a paragraph split and joined again', steps: [enterAt('text.'), typeAt('xt.', 'z'), joinBackward('xt.z')], exact: false },
  { name: 'new blocks pasted between others', steps: [insertBlocks('text.', '<ul><li>one</li></ul><p>two</p>'), typeAt('two', '!')], exact: false },
];

describe('a draft kept up to date by edits', () => {
  let editor: Editor;
  beforeAll(() => {
    editor = headlessEditor();
  });
  afterAll(() => editor.destroy());

  it.each(cases)('$name: the edits give the document, written from the changed blocks only', ({ steps, crlf, exact }) => {
    loadMarkdown(editor, crlf ? FILE.replace(/\n/g, '\r\n') : FILE);
    const whole = DraftMirror.whole(editor);
    const mirror = whole.mirror!;
    expect(mirror).not.toBeNull();
    let draft: Uint8Array = new TextEncoder().encode(whole.markdown);
    for (const step of steps) {
      step(editor);
      const edit = mirror.edit();
      expect(edit).not.toBeNull();
      // Only the changed blocks' text goes (the largest here is a table), never the document.
      expect(edit!.to - edit!.from).toBeLessThan(FILE.length / 4);
      draft = applyEdit(draft, edit!);
      expect(mirror.bytes).toBe(draft.length);
    }
    const text = new TextDecoder().decode(draft);
    if (exact) expect(text).toBe(saveMarkdown(editor));
    // Read again, the draft is the edited document.
    const edited = editor.state.doc.toJSON();
    loadMarkdown(editor, text);
    expect(editor.state.doc.toJSON()).toEqual(edited);
  });

  it('a change it cannot write by itself asks for the whole draft', () => {
    loadMarkdown(editor, '---\ntitle: A\n---\n\nText.\n');
    const mirror = DraftMirror.whole(editor).mirror!;
    editor.view.dispatch(editor.state.tr.insertText('B', endOf(editor, 'title')));
    expect(mirror.edit()).toBeNull(); // front matter is written with the whole document
    const untitled = headlessEditor('<p>new</p>'); // never opened from a file: written whole
    const whole = DraftMirror.whole(untitled).mirror!;
    untitled.view.dispatch(untitled.state.tr.insertText('!', 4));
    expect(whole.edit()).toBeNull();
    untitled.destroy();
  });

  it('counts UTF-8 bytes as the host does', () => {
    for (const text of ['abc', 'caf\u00e9', '\u20ac', '\ud83d\ude00', 'lone \ud83d end', '\udc00']) {
      expect(utf8Length(text)).toBe(new TextEncoder().encode(text).length);
    }
  });
});
