import type { Transaction } from '@tiptap/pm/state';

// A document put into the editor in parts says, on each part but its last, how large the whole
// will be: a view that draws a long document differently can draw the first parts that way at
// once, instead of drawing them as a short document's and building them all again when the
// rest arrives.

const MORE_TO_COME = 'tessel.moreToCome';

/** The whole document a part belongs to: its characters and (about) its top-level blocks. */
export interface WholeDocument {
  characters: number;
  blocks: number;
}

export function moreToCome(tr: Transaction, whole: WholeDocument): Transaction {
  return tr.setMeta(MORE_TO_COME, whole);
}

/** What a part said of the whole it belongs to; undefined on the last part and on any other change. */
export function wholeToCome(tr: Transaction): WholeDocument | undefined {
  return tr.getMeta(MORE_TO_COME) as WholeDocument | undefined;
}
