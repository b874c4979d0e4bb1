// The editor with the toolbar in a title bar and the link menu and row resizer beside
// it, as a window shows them, for browser tests. Exposes the editor as
// `window.testEditor` and the paper's font as `window.testFont`; host calls go to the
// stand-in host (`window.host`); presses that reach the title bar are counted in
// `window.titlebarPresses`.
// Before the page's modules, as the host's channel is there before the page loads.
import './stand-in-host';
import type { Editor as TiptapEditor } from '@tiptap/core';
import { useState } from 'react';
import { createRoot } from 'react-dom/client';
import { Editor } from '../editor/Editor';
import { EditorOverlays } from '../editor/overlays';
import { Toolbar } from '../toolbar/Toolbar';
import { DEFAULT_FONT } from '../toolbar/toolbar-state';
import { openExternal } from '../session/host';
// The window's own style sheets, so the toolbar and the overlays stand where a window puts them.
import '../styles/app.css';
import '../session/session.css';

declare global {
  interface Window {
    testEditor?: TiptapEditor;
    testFont: string;
    titlebarPresses: number;
  }
}

const params = new URLSearchParams(location.search);
const initialContent = params.get('content') ?? '<p></p>';

window.titlebarPresses = 0;
window.testFont = DEFAULT_FONT;

function Page() {
  const [editor, setEditor] = useState<TiptapEditor | null>(null);
  const [font, setFont] = useState(DEFAULT_FONT);
  window.testFont = font;
  return (
    <div className="app">
      {/* Presses that reach the title bar outside its controls would move the window. */}
      <div
        className="titlebar"
        onMouseDown={(event) => {
          if (!(event.target as Element).closest('button, input, select, a')) window.titlebarPresses += 1;
        }}
      >
        <Toolbar editor={editor} font={font} onFontChange={setFont} />
      </div>
      <div className="editor-container">
        <div className="paper" style={{ fontFamily: font }}>
          <Editor
            initialContent={initialContent}
            onReady={(ready) => {
              window.testEditor = ready;
              setEditor(ready);
            }}
            overlays={(ready) => <EditorOverlays editor={ready} onOpenLink={(href) => void openExternal(href)} />}
          />
        </div>
      </div>
    </div>
  );
}

createRoot(document.getElementById('root')!).render(<Page />);
