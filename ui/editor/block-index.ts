import type { Node as PMNode, ResolvedPos } from '@tiptap/pm/model';

// Where each top-level block of a document starts, and which block holds a position.

// Start of each top-level block, per document.
const offsetsCache = new WeakMap<PMNode, Int32Array>();

export function blockOffsets(doc: PMNode): Int32Array {
  let offsets = offsetsCache.get(doc);
  if (!offsets) {
    offsets = new Int32Array(doc.childCount + 1);
    let pos = 0;
    for (let i = 0; i < doc.childCount; i += 1) {
      offsets[i] = pos;
      pos += doc.child(i).nodeSize;
    }
    offsets[doc.childCount] = pos;
    offsetsCache.set(doc, offsets);
  }
  return offsets;
}

/** Index of the top-level block holding `pos` (the last one for the document's end). */
export function blockIndexAt(doc: PMNode, pos: number): number {
  const offsets = blockOffsets(doc);
  let low = 0;
  let high = doc.childCount - 1;
  while (low < high) {
    const middle = (low + high + 1) >> 1;
    if (offsets[middle] <= pos) low = middle;
    else high = middle - 1;
  }
  return Math.max(0, low);
}

/** Index of the top-level block that starts at `pos` and is `node`; -1 for a nested node. */
export function topLevelIndex(doc: PMNode, node: PMNode, pos: number): number {
  if (doc.childCount === 0) return -1;
  const index = blockIndexAt(doc, pos);
  return blockOffsets(doc)[index] === pos && doc.child(index) === node ? index : -1;
}

/** Index of the top-level block holding a resolved position (the last one for the document's end). */
export function blockIndexOf($pos: ResolvedPos, count: number): number {
  return Math.min(count - 1, $pos.index(0));
}

export function sameIndices(a: readonly number[], b: readonly number[]): boolean {
  return a.length === b.length && a.every((value, i) => value === b[i]);
}
