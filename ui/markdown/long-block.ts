import type { Node as ProseMirrorNode } from '@tiptap/pm/model';
import { commonPrefix, commonSuffix } from './text-diff';

/**
 * An edited paragraph of plain text written again by putting the typed change into the file's
 * own text, without lexing and converting the whole block: for a paragraph of megabytes that
 * took seconds after every key. Only where the change provably means what it did in the editor;
 * undefined otherwise, and the block goes the ordinary way.
 */

/** From this size of the block's text, an edit is first tried as a splice. */
export const SPLICED_BLOCK = 20_000;

// Letters, digits and single spaces cannot start, end or join a construct, so a change made of
// them, among them, reads as the same text. Inline syntax further off is untouched, since a
// delimiter's meaning depends only on the characters beside it.
const INERT = /^[\p{L}\p{N} ]*$/u;
const BESIDE = 64;

// Whether a paragraph's text is exactly its written form, per opened node.
const plain = new WeakMap<ProseMirrorNode, boolean>();

function onlyText(node: ProseMirrorNode): string | null {
  if (node.type.name !== 'paragraph' || node.childCount !== 1) return null;
  const child = node.firstChild!;
  return child.isText && child.marks.length === 0 ? child.text! : null;
}

/**
 * The block's new text, when `opened` (written as `text`) became `node` by a change of plain
 * words inside plain words; undefined when that cannot be shown.
 */
export function spliceEdit(opened: ProseMirrorNode, text: string, node: ProseMirrorNode): string | undefined {
  const before = onlyText(opened);
  const after = onlyText(node);
  if (before === null || after === null || !node.sameMarkup(opened)) return undefined;
  let isPlain = plain.get(opened);
  if (isPlain === undefined) {
    isPlain = before === text;
    plain.set(opened, isPlain);
  }
  if (!isPlain) return undefined;
  const start = commonPrefix(before, after);
  const end = commonSuffix(before, after, Math.min(before.length, after.length) - start);
  const from = Math.max(0, start - BESIDE);
  const removed = before.slice(from, before.length - end + BESIDE);
  const added = after.slice(from, after.length - end + BESIDE);
  if (!INERT.test(removed) || !INERT.test(added) || /  /.test(added)) return undefined;
  // A paragraph's text never starts or ends with a space: the file would lose it.
  if (/^ | $/.test(after)) return undefined;
  return after;
}
