import { afterEach, expect, it } from 'vitest';
import type { Editor } from '@tiptap/core';
import { ARRIVING_CLASS, refuseInput } from './input-refusal';
import { headlessEditor } from '../testing/headless-editor';

let editor: Editor;
afterEach(() => editor?.destroy());

const typed = () => {
  const before = editor.state.doc;
  editor.chain().setTextSelection(1).insertContent('x').run();
  return editor.state.doc !== before;
};

it('refuses input until every overlapping arrival has ended, however often each end is called', () => {
  editor = headlessEditor('<p>text</p>');
  const plugins = editor.state.plugins;
  const endFirst = refuseInput(editor);
  const endSecond = refuseInput(editor);
  expect(typed()).toBe(false);
  endFirst();
  endFirst();
  expect(typed()).toBe(false);
  expect(editor.view.dom.classList.contains(ARRIVING_CLASS)).toBe(true);
  endSecond();
  expect(editor.view.dom.classList.contains(ARRIVING_CLASS)).toBe(false);
  expect(typed()).toBe(true);
  // Switched, not added and removed: plugin views stay as they are.
  expect(editor.state.plugins).toBe(plugins);
});
