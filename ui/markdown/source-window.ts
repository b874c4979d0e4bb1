import type { Editor } from '@tiptap/core';
import { DialectReader } from './file-dialect';
import { reading, type KeptNodes, type ReadText } from './load';
import type { Block, OpenedFile } from './opened-document';
import { commonPrefix, commonSuffix } from './text-diff';

// An edited text read again only around the edit: the blocks of the text as last read stand
// where the text is unchanged, and only a window of whole top-level blocks around the change
// is lexed, so a small edit of a long text reads in time by its own size. The window is
// widened until its blocks meet the old ones again at the same boundaries; whatever cannot
// be read that way (a link definition in or near it) is left to a reading of the whole. HTML
// left open is kept as written, so it never takes in the blocks after it.
// The alternative, marked's lexer resumed mid-text, would need its state, which it does not expose.

/** Whole blocks taken in before the changed one: a block's end can hang on the line or two after it. */
const BEFORE = 2;
/** Whole blocks after the changed ones first read with them; grows fourfold until they meet. */
const AFTER = 4;
/** Blocks after the changed ones that must read as before for the window to end there. */
const MEETING = 2;

// What may end a link definition's label (which may span lines and hold escaped brackets):
// references anywhere may read otherwise once a definition changes.
const DEFINITION = /\]:/;

/**
 * Reads `text` (controls shown as symbols), an edit of `file.text`, as the whole of it would
 * read, lexing only around what changed. `kept` gives the editor's nodes for unchanged block
 * text, by offsets in `text`. Null when only a reading of the whole can tell.
 */
export function readAroundEdit(editor: Editor, file: OpenedFile, text: string, kept: KeptNodes): ReadText | null {
  const old = file.text;
  const blocks = file.blocks;
  const count = blocks.length;
  const starts = new Array<number>(count + 1);
  starts[0] = 0;
  for (let i = 0; i < count; i++) starts[i + 1] = starts[i] + blocks[i].text.length;
  if (count === 0 || starts[count] !== old.length) return null;

  const prefix = commonPrefix(old, text);
  const suffix = commonSuffix(old, text, Math.min(old.length, text.length) - prefix);
  const shift = text.length - old.length;
  const changeEnd = old.length - suffix;

  /** The block holding offset `at` of the old text. */
  const blockAt = (at: number): number => {
    let lo = 0;
    let hi = count - 1;
    while (lo < hi) {
      const mid = (lo + hi + 1) >> 1;
      if (starts[mid] <= at) lo = mid;
      else hi = mid - 1;
    }
    return lo;
  };
  const changed = blockAt(prefix);
  const first = Math.max(0, changed - BEFORE);
  // The first block whose text lies wholly after the change.
  let after = blockAt(Math.max(prefix, changeEnd - 1)) + 1;
  while (after < count && starts[after] < changeEnd) after++;

  for (let more = AFTER; ; more *= 4) {
    const last = Math.min(count, after + more);
    const from = starts[first];
    const to = starts[last] + shift;
    const part = text.slice(from, to);
    if (DEFINITION.test(part) || DEFINITION.test(old.slice(from, starts[last]))) return null;
    const read = readPart(editor, part, {
      frontMatter: from === 0,
      links: file.links,
      kept: (start, end, links) => kept(from + start, from + end, links),
    });
    if (last === count) return joined(file, read, blocks.slice(0, first), [], kept, starts, 0);
    // Where the window's blocks meet the old ones again: at the same boundaries, for a few blocks.
    const newStarts = new Set<number>();
    let at = from;
    for (const block of read.blocks) {
      newStarts.add(at);
      at += block.text.length;
    }
    if (last - after >= MEETING && starts.slice(after, last).every((start) => newStarts.has(start + shift))) {
      const meet = starts[after] + shift;
      let taken = 0;
      for (let at = from; taken < read.blocks.length && at < meet; taken++) at += read.blocks[taken].text.length;
      return joined(file, { ...read, blocks: read.blocks.slice(0, taken) }, blocks.slice(0, first), blocks.slice(after), kept, starts, shift, after);
    }
  }
}

function readPart(editor: Editor, text: string, options: Parameters<typeof reading>[2]): ReadText {
  const steps = reading(editor, text, options);
  let step = steps.next();
  while (!step.done) step = steps.next();
  return step.value;
}

/**
 * The old blocks before the window, the window's, and the old ones after it, each old one
 * with the editor's nodes for its text (null when the editor holds none for a block that had some).
 */
function joined(
  file: OpenedFile,
  read: ReadText,
  before: Block[],
  afterBlocks: Block[],
  kept: KeptNodes,
  starts: number[],
  shift: number,
  afterIndex = 0,
): ReadText | null {
  const again = (block: Block, start: number): Block | null => {
    if (block.nodes.length === 0) return { ...block, nodes: [] };
    const end = start + block.text.replace(/\s+$/, '').length;
    const nodes = kept(start, end, block.frontMatter ? null : file.links);
    return nodes ? { ...block, nodes } : null;
  };
  const blocks: Block[] = [];
  for (let i = 0; i < before.length; i++) {
    const block = again(before[i], starts[i]);
    if (!block) return null;
    blocks.push(block);
  }
  blocks.push(...read.blocks);
  for (let i = 0; i < afterBlocks.length; i++) {
    const block = again(afterBlocks[i], starts[afterIndex + i] + shift);
    if (!block) return null;
    blocks.push(block);
  }
  // The file's forms as before; the window's fill in what they did not show.
  const style = new DialectReader();
  Object.assign(style.dialect, read.style.blocks(), file.style.blocks());
  return { blocks, links: file.links, style };
}
