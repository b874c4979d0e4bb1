import { Editor } from '@tiptap/core';
import { createExtensions } from '../editor/extensions';
import { htmlToMarkdown } from './htmlToMarkdown';
import { markdownToHtml } from './markdownToHtml';

/** A headless editor with the app's schema, as the session creates it. */
export function createTestEditor(): Editor {
  return new Editor({ extensions: createExtensions(), content: '<p></p>' });
}

/** The app's plain conversion path: open a Markdown text in the editor. */
export function openPlain(editor: Editor, markdown: string): void {
  editor.commands.setContent(markdownToHtml(markdown));
}

/** The app's plain conversion path: write the editor's document as Markdown. */
export function savePlain(editor: Editor): string {
  return htmlToMarkdown(editor.getHTML());
}
