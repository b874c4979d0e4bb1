// What changed in the draft since the host last had it, as one edit of its Markdown (the bytes
// [from, to) become text), found without writing the whole document: ProseMirror shares every
// top-level node an edit did not touch, so the nodes that differ are found by identity, and
// only they are written again.
import type { Editor } from '@tiptap/core';
import type { Node as ProseMirrorNode } from '@tiptap/pm/model';
import { isOpenedBlock, needsSeparator, saveMarkdownMapped, writeNodes, type WrittenNodes } from '../markdown/document';

/** Byte offsets in the UTF-8 Markdown, as the host keeps it. */
export interface DraftEdit {
  from: number;
  to: number;
  text: string;
  /** The Markdown's length in bytes before the edit. */
  size: number;
}

/** A run of top-level nodes and where its text lies in the draft: start and end in bytes here. */
type Run = WrittenNodes;

/** The UTF-8 length of text[from, to), as TextEncoder would write it (a lone surrogate as U+FFFD). */
export function utf8Length(text: string, from = 0, to = text.length): number {
  let bytes = 0;
  for (let i = from; i < to; i++) {
    const c = text.charCodeAt(i);
    if (c < 0x80) bytes += 1;
    else if (c < 0x800) bytes += 2;
    else if (c >= 0xd800 && c < 0xdc00 && i + 1 < to && (text.charCodeAt(i + 1) & 0xfc00) === 0xdc00) {
      bytes += 4;
      i++;
    } else bytes += 3;
  }
  return bytes;
}

/** The draft as the host holds it: which nodes went where, for the next edit. */
export class DraftMirror {
  private runs: Run[] = [];
  private size = 0;
  // The opened block each rewritten node came from, so that it keeps being written from that block's text.
  private readonly origins = new WeakMap<ProseMirrorNode, ProseMirrorNode>();

  private constructor(
    private readonly editor: Editor,
    private doc: ProseMirrorNode,
  ) {}

  /** The whole draft, and its map; throws while the document is still being opened. */
  static whole(editor: Editor): { markdown: string; mirror: DraftMirror | null } {
    const doc = editor.state.doc;
    const { markdown, written } = saveMarkdownMapped(editor);
    const covered = written.reduce((sum, run) => sum + run.count, 0);
    if (covered !== doc.childCount) return { markdown, mirror: null };
    const mirror = new DraftMirror(editor, doc);
    mirror.runs = toBytes(markdown, written);
    mirror.size = utf8Length(markdown);
    return { markdown, mirror };
  }

  /** The draft's length in bytes. */
  get bytes(): number {
    return this.size;
  }

  /** The document this mirror describes. */
  get document(): ProseMirrorNode {
    return this.doc;
  }

  /**
   * The edit that brings the draft to the editor's document, and the mirror then describes
   * it; null when it cannot be written by itself (the whole draft must go instead).
   */
  edit(): DraftEdit | null {
    const before = this.doc;
    const after = this.editor.state.doc;
    if (after === before) return null;
    const oldCount = before.childCount;
    const newCount = after.childCount;
    let start = 0;
    while (start < oldCount && start < newCount && before.child(start) === after.child(start)) start++;
    let tail = 0;
    while (tail < oldCount - start && tail < newCount - start && before.child(oldCount - 1 - tail) === after.child(newCount - 1 - tail)) tail++;
    let oldEnd = oldCount - tail;
    // Nodes only inserted: the run before them (or after, at the top) is written again with them.
    let from = start;
    if (oldEnd === from) {
      if (from > 0) from--;
      else if (oldEnd < oldCount) oldEnd++;
      else return null;
    }
    let first = this.runAt(from);
    let last = this.runAt(oldEnd - 1);
    if (first < 0 || last < 0) return null;
    const newEnd = (r: number) => this.runs[r].from + this.runs[r].count + newCount - oldCount;
    if (newEnd(last) <= this.runs[first].from) {
      // Whole runs deleted: a neighbour is written again with the gap, so their blank lines go
      // too; between kept text (link definitions) only their own text goes.
      if (first > 0 && !this.runs[first - 1].keptAfter) first--;
      else if (last < this.runs.length - 1 && !this.runs[last].keptAfter) last++;
    }
    for (let r = first; r < last; r++) if (this.runs[r].keptAfter) return null;
    const nodesFrom = this.runs[first].from;
    const oldTo = this.runs[last].from + this.runs[last].count;
    const newTo = Math.max(nodesFrom, oldTo + newCount - oldCount);
    // Two lists of a kind written side by side would read as one.
    if (first > 0 && !this.runs[first - 1].keptAfter && needsSeparator(after.child(nodesFrom - 1), after.child(nodesFrom))) return null;
    if (newTo < newCount && !this.runs[last].keptAfter && needsSeparator(after.child(newTo - 1), after.child(newTo))) return null;

    const oldNodes: ProseMirrorNode[] = [];
    for (let k = nodesFrom; k < oldTo; k++) oldNodes.push(before.child(k));
    const nodes: ProseMirrorNode[] = [];
    for (let k = nodesFrom; k < newTo; k++) nodes.push(after.child(k));
    const origins = this.pairOrigins(oldNodes, nodes);
    const written = writeNodes(this.editor, nodes, origins, nodesFrom === 0);
    if (!written) return null;

    const edit: DraftEdit = { from: this.runs[first].start, to: this.runs[last].end, text: written.text, size: this.size };
    // The new runs, then everything after them moved along.
    const fresh: Run[] = [];
    let at = edit.from;
    let node = nodesFrom;
    const separator = utf8Length(written.separator);
    written.runs.forEach((run) => {
      const bytes = utf8Length(run.text);
      fresh.push({ from: node, count: run.count, start: at, end: at + bytes, keptAfter: false });
      at += bytes + separator;
      node += run.count;
    });
    if (fresh.length > 0) fresh[fresh.length - 1].keptAfter = this.runs[last].keptAfter;
    const bytesDelta = utf8Length(written.text) - (edit.to - edit.from);
    const nodesDelta = newCount - oldCount;
    for (let r = last + 1; r < this.runs.length; r++) {
      const run = this.runs[r];
      run.start += bytesDelta;
      run.end += bytesDelta;
      run.from += nodesDelta;
    }
    this.runs.splice(first, last - first + 1, ...fresh);
    nodes.forEach((node, i) => {
      if (origins[i]) this.origins.set(node, origins[i]!);
    });
    this.size += bytesDelta;
    this.doc = after;
    return edit;
  }

  /** The index of the run holding top-level node `node`, or -1. */
  private runAt(node: number): number {
    let lo = 0;
    let hi = this.runs.length - 1;
    while (lo <= hi) {
      const mid = (lo + hi) >> 1;
      const run = this.runs[mid];
      if (node < run.from) hi = mid - 1;
      else if (node >= run.from + run.count) lo = mid + 1;
      else return mid;
    }
    return -1;
  }

  /** For each new node, the opened block it is an edit of: the old nodes' blocks, in order, by type. */
  private pairOrigins(oldNodes: ProseMirrorNode[], nodes: ProseMirrorNode[]): (ProseMirrorNode | undefined)[] {
    const origins: (ProseMirrorNode | undefined)[] = nodes.map(() => undefined);
    let cursor = 0;
    for (const old of oldNodes) {
      const origin = this.origins.get(old) ?? (isOpenedBlock(this.editor, old) ? old : undefined);
      if (!origin) continue;
      let k = cursor;
      while (k < nodes.length && nodes[k].type !== origin.type) k++;
      if (k === nodes.length) continue;
      origins[k] = origin;
      cursor = k + 1;
    }
    return origins;
  }
}

/** The runs with their offsets in bytes: one pass over the Markdown. */
function toBytes(markdown: string, written: WrittenNodes[]): Run[] {
  const runs: Run[] = [];
  let chars = 0;
  let bytes = 0;
  const at = (offset: number) => {
    bytes += utf8Length(markdown, chars, offset);
    chars = offset;
    return bytes;
  };
  for (const run of written) {
    const start = at(run.start);
    const end = at(run.end);
    runs.push({ from: run.from, count: run.count, start, end, keptAfter: run.keptAfter });
  }
  return runs;
}
