// What the session tells about files: the name a first save proposes, and why a file did
// not open.
import type { Node as ProseMirrorNode } from '@tiptap/pm/model';
import { UnrepresentableText } from '../markdown/control-characters';
import { HostError } from './host-bridge';
import type { ErrorKind } from './protocol';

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
  | 'it is a pipe or a device, not a file'
  | 'it is larger than Tessel opens'
  | "you don't have permission to read it"
  | 'it holds a control character followed by a variation selector';

const OPEN_FAILURES: Partial<Record<ErrorKind, OpenFailure>> = {
  not_found: 'no such file',
  is_a_folder: 'is a folder',
  not_text: 'not a text file',
  not_utf8: 'not valid UTF-8',
  not_a_regular_file: 'it is a pipe or a device, not a file',
  too_large: 'it is larger than Tessel opens',
  permission: "you don't have permission to read it",
};

/** Why reading a file failed, from the kind of the host's failure; null when it has no plain reason. */
export function openFailureReason(error: unknown): OpenFailure | null {
  if (error instanceof HostError) return OPEN_FAILURES[error.kind] ?? null;
  if (error instanceof UnrepresentableText) return 'it holds a control character followed by a variation selector';
  return null;
}
