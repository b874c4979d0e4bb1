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
  if (!opened.isTextblock || opened.type.spec.code || !node.sameMarkup(opened)) return undefined;
  return splicePlain(opened, text, node) ?? spliceInText(opened, text, node);
}

/** A paragraph that is one run of text written exactly as it reads. */
function splicePlain(opened: ProseMirrorNode, text: string, node: ProseMirrorNode): string | undefined {
  const before = onlyText(opened);
  const after = onlyText(node);
  if (before === null || after === null) return undefined;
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

// Written forms in which letters, digits and spaces may stand for something else: character
// references, line breaks and tabs, runs of spaces (read as one).
const REWRITTEN = /[&\n\r\t]| {2}/;
const verbatim = new WeakMap<ProseMirrorNode, boolean>();
// Around the edit, the stretch of plain text that must occur once in the file's text of the
// block and once in the block's text, so that the one is the other.
const WINDOW = 40;
const INERT_CHAR = /[\p{L}\p{N} ]/u;

/**
 * An edit inside one run of text of a block that holds other constructs: found in the file's
 * text by the plain words round it, which the file writes as they read; the words must occur
 * nowhere else in the block, neither in its text nor in its written form (an address, a label).
 */
function spliceInText(opened: ProseMirrorNode, text: string, node: ProseMirrorNode): string | undefined {
  if (opened.childCount !== node.childCount) return undefined;
  let changed = -1;
  for (let i = 0; i < opened.childCount; i += 1) {
    if (opened.child(i) === node.child(i)) continue;
    if (changed >= 0) return undefined;
    changed = i;
  }
  if (changed < 0) return undefined;
  const a = opened.child(changed);
  const b = node.child(changed);
  if (!a.isText || !b.isText || !a.sameMarkup(b)) return undefined;
  // A link's text may be its address or its label.
  if (a.marks.some((mark) => mark.type.name === 'link' || mark.type.name === 'wikilink')) return undefined;
  let isVerbatim = verbatim.get(opened);
  if (isVerbatim === undefined) {
    isVerbatim = !REWRITTEN.test(text);
    verbatim.set(opened, isVerbatim);
  }
  if (!isVerbatim) return undefined;
  const before = a.text!;
  const after = b.text!;
  const start = commonPrefix(before, after);
  const end = commonSuffix(before, after, Math.min(before.length, after.length) - start);
  const removed = before.slice(start, before.length - end);
  const added = after.slice(start, after.length - end);
  // Plain words round the edit, a character at least on each side, in this run of text.
  let from = start;
  while (from > 0 && start - from < WINDOW && INERT_CHAR.test(before[from - 1])) from -= 1;
  let to = before.length - end;
  while (to < before.length && to - (before.length - end) < WINDOW && INERT_CHAR.test(before[to])) to += 1;
  if (from === start || to === before.length - end) return undefined;
  if (!INERT.test(removed) || !INERT.test(added)) return undefined;
  if (/ {2}/.test(after.slice(from, after.length - (before.length - to)))) return undefined;
  const words = before.slice(from, to);
  const at = text.indexOf(words);
  if (at < 0 || text.indexOf(words, at + 1) >= 0) return undefined;
  const shown = blockText(opened);
  const first = shown.indexOf(words);
  if (first < 0 || shown.indexOf(words, first + 1) >= 0) return undefined;
  return text.slice(0, at + (start - from)) + added + text.slice(at + (before.length - end - from));
}

/** The block's text, with each other inline node as one character no text holds. */
function blockText(node: ProseMirrorNode): string {
  const parts: string[] = [];
  node.forEach((child) => parts.push(child.isText ? child.text! : '\ufffc'));
  return parts.join('');
}
