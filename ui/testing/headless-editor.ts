// Headless editors with the app's extensions, as the session creates them, for unit tests; and
// Markdown through them the way the app takes it.
import { Editor } from '@tiptap/core';
import type { Node as ProseMirrorNode } from '@tiptap/pm/model';
import { createExtensions } from '../editor/extensions';
import { loadMarkdown, saveMarkdown } from '../markdown/document';

export function headlessEditor(content = '<p></p>'): Editor {
  return new Editor({ extensions: createExtensions(), content });
}

/**
 * Markdown as the app opens and writes it: `open` loads a file's text into `editor` as the
 * session opens a file; `writeAnew` writes the editor's document as the session writes one
 * that came from no file (a new window's), every block converted.
 */
export interface AppMarkdown {
  editor: Editor;
  /** Opens `text` as a file and answers the document it became. */
  open(text: string): ProseMirrorNode;
  writeAnew(): string;
  destroy(): void;
}

export function appMarkdown(): AppMarkdown {
  const editor = headlessEditor();
  // Never given a file, so it writes every block through the converter.
  const writer = headlessEditor();
  return {
    editor,
    open(text) {
      loadMarkdown(editor, text);
      return editor.state.doc;
    },
    writeAnew() {
      // Each editor has a schema of its own: the document crosses over as JSON.
      const doc = writer.schema.nodeFromJSON(editor.state.doc.toJSON());
      const { tr } = writer.state;
      writer.view.dispatch(tr.replaceWith(0, tr.doc.content.size, doc.content).setMeta('addToHistory', false));
      return saveMarkdown(writer);
    },
    destroy() {
      editor.destroy();
      writer.destroy();
    },
  };
}
