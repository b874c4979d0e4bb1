import type { Editor } from '@tiptap/core';
import { afterEach, describe, expect, it } from 'vitest';
import { headlessEditor } from '../testing/headless-editor';
import { caretOf, replayUntakenKeys } from './untaken-keys';

describe('keys a lost page did not hold, typed again after the reload', () => {
  let editor: Editor;
  afterEach(() => editor.destroy());

  /** The editor with its caret after `needle`, and the caret as the host kept it. */
  const at = (html: string, needle: string) => {
    editor = headlessEditor(html);
    let caret = -1;
    editor.state.doc.descendants((node, pos) => {
      if (caret < 0 && node.isText && node.text!.includes(needle)) caret = pos + node.text!.indexOf(needle) + needle.length;
    });
    editor.commands.setTextSelection(caret);
    return caretOf(editor);
  };
  const texts = () => editor.state.doc.content.content.map((node) => node.textContent);

  it.each([
    { name: 'text at the caret', keys: { text: ' two', other: 0, rest: '' }, doc: ['Alpha one two', 'Beta'], said: /typed again: \u201c two\u201d\.$/ },
    { name: 'Enter splits the block', keys: { text: 'x\ny', other: 0, rest: '' }, doc: ['Alpha onex', 'y', 'Beta'], said: /\u201cx\u21b5y\u201d/ },
    { name: 'keys after a deletion are named, not typed', keys: { text: 'ab', other: 3, rest: 'cd' }, doc: ['Alpha oneab', 'Beta'],
      said: /typed again: \u201cab\u201d\. 3 keys typed after it .* could not be replayed: \u201ccd\u201d\.$/ },
    { name: 'keys the find field took are named, not typed', keys: { text: '', other: 2, rest: 'ha', place: 'the \u201cFind\u201d field' },
      doc: ['Alpha one', 'Beta'], said: /^2 keys typed .* went to the \u201cFind\u201d field, not into the document, and were not typed again: \u201cha\u201d\.$/ },
  ])('$name', ({ keys, doc, said }) => {
    const caret = at('<p>Alpha one</p><p>Beta</p>', 'one');
    expect(replayUntakenKeys(editor, { ...keys, ...caret })).toMatch(said);
    expect(texts()).toEqual(doc);
  });

  it('a place that no longer reads as it did, or none: the text is named, nothing typed', () => {
    const caret = at('<p>Alpha one</p><p>Beta</p>', 'one');
    for (const place of [{ ...caret, before: 'Alpha two' }, { caret: null, before: '' }, { caret: 999, before: '' }]) {
      expect(replayUntakenKeys(editor, { text: ' two', other: 0, rest: '', ...place })).toMatch(/could not be put back: \u201c two\u201d/);
      expect(texts()).toEqual(['Alpha one', 'Beta']);
    }
  });
});
