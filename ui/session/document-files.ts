// What the session tells about files: the name a first save proposes, and why a file did
// not open.
import type { Node as ProseMirrorNode } from '@tiptap/pm/model';
import { UnrepresentableText } from '../markdown/control-characters';

export const DEFAULT_SAVE_NAME = 'untitled.md';
const MAX_NAME = 80;

/** The name a save dialog proposes: the document's own, else its first heading's, else "untitled.md". */
export function suggestedSaveName(doc: ProseMirrorNode, fileName: string | null): string {
  if (fileName) return /\.[^./]+$/.test(fileName) ? fileName : `${fileName}.md`;
  let heading: string | null = null;
  doc.descendants((node) => {
    if (heading !== null) return false;
    if (node.type.name === 'heading') {
      heading = node.textContent;
      return false;
    }
    return true;
  });
  // Characters that file systems or file managers refuse, and leading dots (hidden files).
  const name = (heading ?? '')
    .replace(/[/\\:*?"<>|\u0000-\u001f]+/g, ' ')
    .replace(/\s+/g, ' ')
    .trim()
    .replace(/^\.+/, '')
    .slice(0, MAX_NAME)
    .trim();
  return name ? `${name}.md` : DEFAULT_SAVE_NAME;
}

export type OpenFailure =
  | 'no such file'
  | 'is a folder'
  | 'not a text file'
  | 'not valid UTF-8'
  | 'it holds control characters and the symbols shown for them';

/** Why reading a file failed, from the host's error text; null when it names no known reason. */
export function openFailureReason(error: unknown): OpenFailure | null {
  const text = error instanceof Error ? error.message : String(error);
  if (/\(os error 2\)|no such file/i.test(text)) return 'no such file';
  if (/\(os error 21\)|is a directory|is a folder/i.test(text)) return 'is a folder';
  if (/not a text file/i.test(text)) return 'not a text file';
  if (/valid UTF-8/i.test(text)) return 'not valid UTF-8';
  if (error instanceof UnrepresentableText) return 'it holds control characters and the symbols shown for them';
  return null;
}
