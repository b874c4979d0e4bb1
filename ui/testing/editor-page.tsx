// Mounts the real editor component alone and exposes it to browser tests as
// `window.testEditor`, with the number of on-update calls in `window.testUpdates`.
import type { Editor as TiptapEditor } from '@tiptap/core';
import { createRoot } from 'react-dom/client';
import { Editor } from '../editor/Editor';

declare global {
  interface Window {
    testEditor?: TiptapEditor;
    testUpdates: number;
  }
}

window.testUpdates = 0;
const initialContent = new URLSearchParams(location.search).get('content') ?? '<p></p>';

createRoot(document.getElementById('root')!).render(
  <Editor
    initialContent={initialContent}
    onReady={(editor) => {
      window.testEditor = editor;
    }}
    onUpdate={() => {
      window.testUpdates += 1;
    }}
  />,
);
