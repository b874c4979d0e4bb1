import type { Editor as TiptapEditor } from '@tiptap/core';
import { act } from 'react';
import { createRoot } from 'react-dom/client';
import { expect, test, vi } from 'vitest';
import { Editor } from './Editor';

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

test('creates the editor once, reports it, and reports each document change without arguments', async () => {
  const onReady = vi.fn<(editor: TiptapEditor) => void>();
  const onUpdate = vi.fn();
  const host = document.createElement('div');
  document.body.append(host);
  const root = createRoot(host);
  await act(async () => {
    root.render(
      <Editor initialContent="<p>start</p>" onReady={onReady} onUpdate={onUpdate} overlays={() => <aside className="extra" />} />,
    );
  });

  expect(onReady).toHaveBeenCalledTimes(1);
  const editor = onReady.mock.calls[0][0];
  expect(editor.getHTML()).toBe('<p>start</p>');
  expect(host.querySelector('.wysiwyg-editor')?.getAttribute('spellcheck')).toBe('true');
  expect(host.querySelector('.extra')).not.toBeNull();
  expect(onUpdate).not.toHaveBeenCalled();

  await act(async () => {
    editor.commands.insertContent(' more');
    editor.commands.setTextSelection(1); // selection only: not a document change
  });
  expect(onUpdate).toHaveBeenCalledTimes(1);
  expect(onUpdate).toHaveBeenCalledWith();

  await act(async () => root.unmount());
});
