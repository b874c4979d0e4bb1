import type { Node as ProseMirrorNode } from '@tiptap/pm/model';
import type { Transaction } from '@tiptap/pm/state';

/**
 * The stretches of the new document a transaction changed, widened to whole
 * top-level blocks, so a plugin can redo its work there and map the rest.
 */
export function changedBlocks(tr: Transaction): [number, number][] {
  const doc = tr.doc;
  const out: [number, number][] = [];
  tr.mapping.maps.forEach((map, i) => {
    const after = tr.mapping.slice(i + 1);
    map.forEach((_oldStart, _oldEnd, newStart, newEnd) => {
      const from = Math.min(doc.content.size, after.map(newStart, -1));
      const to = Math.min(doc.content.size, Math.max(from, after.map(newEnd, 1)));
      out.push([blockStart(doc, from), blockEnd(doc, to)]);
    });
  });
  return out;
}

function blockStart(doc: ProseMirrorNode, pos: number): number {
  const $pos = doc.resolve(pos);
  return $pos.depth > 0 ? $pos.before(1) : pos;
}

function blockEnd(doc: ProseMirrorNode, pos: number): number {
  const $pos = doc.resolve(pos);
  return $pos.depth > 0 ? $pos.after(1) : pos;
}

/** True when a node of one of the types stood in what the transaction replaced, or stands in what it put in. */
export function touchesNodes(tr: Transaction, types: Set<string>): boolean {
  let found = false;
  const look = (doc: ProseMirrorNode, from: number, to: number) => {
    if (found || to <= from) return;
    doc.nodesBetween(from, to, (node) => {
      if (types.has(node.type.name)) found = true;
      // Code holds only text.
      return !found && !node.type.spec.code;
    });
  };
  tr.mapping.maps.forEach((map, i) => {
    const before = tr.docs[i];
    const after = i + 1 < tr.docs.length ? tr.docs[i + 1] : tr.doc;
    map.forEach((oldStart, oldEnd, newStart, newEnd) => {
      look(before, oldStart, oldEnd);
      look(after, newStart, newEnd);
    });
  });
  return found;
}
