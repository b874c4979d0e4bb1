import type { Editor } from '@tiptap/core';
import { useEffect, useState } from 'react';

/** Re-renders the caller after every change of the editor's document or selection. */
export function useEditorRevision(editor: Editor): number {
  const [revision, setRevision] = useState(0);
  useEffect(() => {
    const bump = () => setRevision((value) => value + 1);
    editor.on('transaction', bump);
    return () => {
      editor.off('transaction', bump);
    };
  }, [editor]);
  return revision;
}
