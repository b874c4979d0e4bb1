// A headless editor with the app's extensions, as the session creates it, for unit tests; and
// the plain conversion path (the whole document through HTML) that the converter tests use.
import { Editor } from '@tiptap/core';
import { createExtensions } from '../editor/extensions';
import { htmlToMarkdown } from '../markdown/html-to-markdown';
import { markdownToHtml } from '../markdown/markdown-to-html';

export function headlessEditor(content = '<p></p>'): Editor {
  return new Editor({ extensions: createExtensions(), content });
}

/** Opens a Markdown text in the editor through HTML, without the per-block source map. */
export function openPlain(editor: Editor, markdown: string): void {
  editor.commands.setContent(markdownToHtml(markdown));
}

/** Writes the whole document as Markdown through HTML, without the per-block source map. */
export function savePlain(editor: Editor): string {
  return htmlToMarkdown(editor.getHTML());
}
