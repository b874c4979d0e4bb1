import type { Editor as TiptapEditor } from '@tiptap/core';
import type { Slice } from '@tiptap/pm/model';
import type { EditorView } from '@tiptap/pm/view';
import { EditorContent, useEditor } from '@tiptap/react';
import { useEffect, useRef, useState, type ReactNode } from 'react';
import '../styles/editor.css';
import { DrawnView } from './drawn-view';
import { LongLines } from './long-lines';
import { createExtensions } from './extensions';
import { keepReactSelectionOut } from './react-selection';
import { handlePictureDrop, handlePicturePaste, pasteStarted, type PictureStore } from './pictures';

export interface EditorProps {
  /** HTML the editor starts with; the session loads real documents later with set-content. */
  initialContent: string;
  /** Called once with the editor when it exists. */
  onReady?: (editor: TiptapEditor) => void;
  /** Called after every change of the document. */
  onUpdate?: () => void;
  /** Controls drawn beside the content that need the editor (the link menu, the row resizer). */
  overlays?: (editor: TiptapEditor) => ReactNode;
  /** Where pasted and dropped pictures go; without it they stay in the document as data URLs. */
  storePicture?: PictureStore;
}

/** The window's rich-text editor. Renders nothing until the editor exists. */
export function Editor({ initialContent, onReady, onUpdate, overlays, storePicture }: EditorProps) {
  const onReadyRef = useRef(onReady);
  const onUpdateRef = useRef(onUpdate);
  const storePictureRef = useRef(storePicture);
  onReadyRef.current = onReady;
  onUpdateRef.current = onUpdate;
  storePictureRef.current = storePicture;

  // Options that stay the same object across renders, so a render never reconfigures
  // the editor; and no render per transaction, which in a long document costs React a
  // walk over the whole editable text to save and restore the selection.
  const pictureStore: PictureStore = (dataUrl, name) =>
    storePictureRef.current ? storePictureRef.current(dataUrl, name) : Promise.resolve(dataUrl);
  const [options] = useState(() => ({
    extensions: [...createExtensions(), DrawnView, LongLines],
    editorProps: {
      attributes: { class: 'wysiwyg-editor', spellcheck: 'true' },
      handleDrop: (view: EditorView, event: DragEvent) => handlePictureDrop(view, event, pictureStore),
      handlePaste: (view: EditorView, event: ClipboardEvent, slice: Slice) => handlePicturePaste(view, event, slice, pictureStore),
      handleDOMEvents: {
        paste: (view: EditorView) => {
          pasteStarted(view);
          return false;
        },
      },
    },
    onUpdate: () => onUpdateRef.current?.(),
    shouldRerenderOnTransaction: false,
  }));
  const editor = useEditor({ ...options, content: initialContent });

  useEffect(() => {
    if (!editor) return;
    keepReactSelectionOut(editor.view.dom);
    onReadyRef.current?.(editor);
  }, [editor]);

  if (!editor) return null;
  return (
    <>
      <EditorContent editor={editor} />
      {overlays?.(editor)}
    </>
  );
}
