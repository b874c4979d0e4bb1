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

const deleteBlock = (needle: string): Step => (editor) => {
  let range: [number, number] | undefined;
  editor.state.doc.forEach((node, offset) => {
    if (!range && node.textContent.includes(needle)) range = [offset, offset + node.nodeSize];
  });
  editor.view.dispatch(editor.state.tr.delete(...range!));
};

// Small files for what the README lacks: front matter, controls shown as symbols, link definitions between blocks.
const FRONT = '---\ntitle: A\n---\n\n# Head\n\nText one.\n\nText two.\n';
const CONTROLS = '# Head\n\nA NUL \u0000 and an escape \u001b here.\n\nText two.\n';
const LINKS = '# Head\n\nSee [a][x].\n\n[x]: http://a.example\n\nText two.\n\n[y]: http://b.example\n\nLast [b][y].\n';
const UNTITLED = '<h1>Head</h1><p>Text one.</p><ul><li><p>item</p></li></ul><p></p><p>Text two.</p>';

const cases: { name: string; steps: Step[]; file?: string; untitled?: string; crlf?: boolean; exact: boolean }[] = [
  { name: 'typing in a paragraph, key by key', steps: [...'hello'].map((key) => typeAt('text.', key)), exact: true },
  { name: 'typing after multi-byte text', steps: [typeAt('Caf', '\u00e9!'), typeAt('Caf', ' \ud83d\ude00')], exact: true },
  { name: 'typing in a table cell and a list item', steps: [typeAt('Property', 'X'), typeAt('Pseudo types', 'Y')], exact: true },
  { name: 'typing with CRLF line ends', steps: [typeAt('text.', 'a'), typeAt('text.', 'b')], crlf: true, exact: true },
  { name: 'a paragraph split and joined again', steps: [enterAt('text.'), typeAt('xt.', 'z'), joinBackward('xt.z')], exact: false },
  { name: 'new blocks pasted between others', steps: [insertBlocks('text.', '<ul><li>one</li></ul><p>two</p>'), typeAt('two', '!')], exact: false },
  { name: 'whole blocks deleted, the first among them', steps: [deleteBlock('text.'), deleteBlock('csstype'), typeAt('Property', '!')], exact: false },
  { name: 'front matter and the text after it', file: FRONT, steps: [typeAt('title', 'B'), typeAt('one', '1'), deleteBlock('Head'), typeAt('title', 'C')], exact: true },
  { name: 'controls shown as symbols', file: CONTROLS, steps: [typeAt('here', '!'), typeAt('two', '2'), deleteBlock('two')], exact: true },
  { name: 'link definitions between blocks', file: LINKS, steps: [typeAt('See', '!'), typeAt('two', '2'), deleteBlock('two'), typeAt('Last', '.'), deleteBlock('See')], exact: false },
  { name: 'a new document, empty paragraphs and lists among its blocks', untitled: UNTITLED, steps: [typeAt('one', '1'), typeAt('item', 's'), enterAt('two'), typeAt('wo.', '2'), deleteBlock('one'), deleteBlock('Head'), typeAt('item', '!')], exact: true },
  { name: 'a new document, blocks added and deleted', untitled: '<p>Text.</p>', steps: [insertBlocks('Text.', '<ul><li>a</li></ul><p>b</p>'), typeAt('b', 'c'), deleteBlock('b')], exact: true },
];

describe('a draft kept up to date by edits', () => {
  let editor: Editor;
  beforeAll(() => {
    editor = headlessEditor();
  });
  afterAll(() => editor.destroy());

  it.each(cases)('$name: the edits give the document, written from the changed blocks only', ({ steps, file = FILE, untitled, crlf, exact }) => {
    const target = untitled === undefined ? editor : headlessEditor(untitled);
    if (untitled === undefined) loadMarkdown(editor, crlf ? file.replace(/\n/g, '\r\n') : file);
    const whole = DraftMirror.whole(target);
    const mirror = whole.mirror!;
    expect(mirror).not.toBeNull();
    let draft: Uint8Array = new TextEncoder().encode(whole.markdown);
    for (const step of steps) {
      step(target);
      const edit = mirror.edit();
      expect(edit).not.toBeNull();
      // Only the changed blocks' text goes (the largest here is a table), never the document.
      if (file === FILE) expect(edit!.to - edit!.from).toBeLessThan(FILE.length / 4);
      draft = applyEdit(draft, edit!);
      expect(mirror.bytes).toBe(draft.length);
    }
    const text = new TextDecoder().decode(draft);
    if (exact) expect(text).toBe(saveMarkdown(target));
    // A new document's draft is what saving writes (above); an opened one's, read again, is the edited document.
    if (untitled !== undefined) return target.destroy();
    const edited = target.state.doc.toJSON();
    loadMarkdown(editor, text);
    expect(editor.state.doc.toJSON()).toEqual(edited);
  });

  it('a change across a link definition, or lists that would merge, asks for the whole draft', () => {
    loadMarkdown(editor, LINKS);
    const mirror = DraftMirror.whole(editor).mirror!;
    // From the end of one paragraph to the start of the next, over the definition between them.
    const from = endOf(editor, 'See');
    const to = endOf(editor, 'two') - 'Text two.'.length;
    editor.view.dispatch(editor.state.tr.delete(from, to));
    expect(mirror.edit()).toBeNull();
    const untitled = headlessEditor('<ul><li><p>a</p></li></ul><p>b</p><ul><li><p>c</p></li></ul>');
    const lists = DraftMirror.whole(untitled).mirror!;
    deleteBlock('b')(untitled); // the two lists meet: only the whole draft keeps them apart
    expect(lists.edit()).toBeNull();
    expect(saveMarkdown(untitled)).toContain('<!-- -->');
    untitled.destroy();
  });

  it('counts UTF-8 bytes as the host does', () => {
    for (const text of ['abc', 'caf\u00e9', '\u20ac', '\ud83d\ude00', 'lone \ud83d end', '\udc00']) {
      expect(utf8Length(text)).toBe(new TextEncoder().encode(text).length);
    }
  });
});
