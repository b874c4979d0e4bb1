import type { Editor } from '@tiptap/core';
import type { Node as ProseMirrorNode } from '@tiptap/pm/model';
import { writeControls, writtenOffsets } from './control-characters';
import { FRONT_MATTER_LANGUAGE, writeFrontMatter } from './front-matter';
import { withEol } from './line-endings';
import { SPLICED_BLOCK, spliceEdit } from './long-block';
import { nodesToMarkdown, nodesToMarkdownPlaced } from './node-to-markdown';
import { openedDocument, type Block, type OpenedFile } from './opened-document';
import { rewriteBlock, type Context } from './rewrite';
import { readsAs } from './rewrite/meaning';

// Saving: blocks of the opened file that were not edited are written exactly as the
// file held them; edited blocks are written again from their own text; new ones converted.

/**
 * The editor's document as Markdown. Blocks of the opened file that were not
 * edited are written exactly as the file held them; edited and new blocks are
 * converted. A document that was never opened from a file, or whose every block
 * changed, is written as `nodesToMarkdown` writes it.
 */
export function saveMarkdown(editor: Editor): string {
  return saveMarkdownMapped(editor).markdown;
}

/**
 * Where the text of a run of top-level nodes lies in the Markdown `saveMarkdown` writes:
 * nodes [from, from + count) are written as markdown.slice(start, end), without the blank
 * lines after them.
 */
export interface WrittenNodes {
  from: number;
  count: number;
  start: number;
  end: number;
  /** Text that belongs to no node (a link definition, a comment) follows before the next run. */
  keptAfter: boolean;
}

/** `saveMarkdown`, with where each top-level node went: what an edit of a draft starts from. */
export function saveMarkdownMapped(editor: Editor): { markdown: string; written: WrittenNodes[] } {
  return withControlsWritten(editor, documentMarkdown(editor));
}

/** `saveMarkdown` with where each top-level node went, in characters: what the source view shows. */
export function sourceMarkdown(editor: Editor): { markdown: string; written: WrittenNodes[] } {
  return withControlsWritten(editor, documentMarkdown(editor));
}

/** Symbols shown for control characters written back as the controls, the map moved with them. */
function withControlsWritten(editor: Editor, shown: { markdown: string; written: WrittenNodes[] }): { markdown: string; written: WrittenNodes[] } {
  if (!openedDocument(editor).file?.controlsShown) return shown;
  // A symbol and the control it stands for are one UTF-16 unit each; a symbol that is text loses its selector.
  const at = writtenOffsets(shown.markdown);
  const written = at ? shown.written.map((run) => ({ ...run, start: at(run.start), end: at(run.end) })) : shown.written;
  return { markdown: writeControls(shown.markdown), written };
}

/**
 * Writes top-level nodes that took the place of others, for an edit of a draft: a node
 * still of the type of an opened block it came from (`origins`) is written again from that
 * block's own text, as `saveMarkdown` would; front matter (`atTop`: nodes[0] is the
 * document's first node) as the file closed it; the others are converted, several in a row
 * at once, in the file's style. Runs are joined by a blank line. Undefined when the nodes
 * cannot be written that way (the document is still arriving).
 */
export function writeNodes(
  editor: Editor,
  nodes: ProseMirrorNode[],
  origins: (ProseMirrorNode | undefined)[],
  atTop = false,
): { text: string; runs: { count: number; text: string }[]; separator: string } | undefined {
  const opened = openedDocument(editor);
  const file = opened.file;
  if (opened.isOpening()) return undefined;
  const eol = file?.eol ?? '\n';
  const runs: { count: number; text: string }[] = [];
  const context: Context | undefined = file && {
    fresh: (node) => nodesToMarkdown([node]).replace(/\n+$/, ''),
    links: file.links,
  };
  let pending: ProseMirrorNode[] = [];
  const convert = () => {
    if (pending.length === 0) return;
    const text = file ? convertInStyle(pending, file) : nodesToMarkdown(pending);
    runs.push({ count: pending.length, text: withEol(text.replace(/\n+$/, ''), eol) });
    pending = [];
  };
  nodes.forEach((node, i) => {
    if (i === 0 && atTop && isFrontMatter(node)) {
      runs.push({ count: 1, text: withEol(writeFrontMatter(node.textContent, file?.blocks[0]?.frontMatter?.close), eol) });
      return;
    }
    const origin = origins[i];
    const source = origin && file && context ? opened.singleNodeBlocks().get(origin) : undefined;
    const rewritten =
      source && context && origin!.type === node.type
        ? rewriteSafely(origin!, splitSeparator(source.text).body.replace(/\r\n?/g, '\n'), node, context)
        : undefined;
    if (rewritten === undefined) pending.push(node);
    else {
      convert();
      runs.push({ count: 1, text: withEol(rewritten, eol) });
    }
  });
  convert();
  if (file?.controlsShown) for (const run of runs) run.text = writeControls(run.text);
  return { text: runs.map((run) => run.text).join(eol + eol), runs, separator: eol + eol };
}

/** Whether the node is one an opened block became, by itself: an edit of it can be written from that block. */
export function isOpenedBlock(editor: Editor, node: ProseMirrorNode): boolean {
  return openedDocument(editor).singleNodeBlocks().has(node);
}

function documentMarkdown(editor: Editor): { markdown: string; written: WrittenNodes[] } {
  // Half a document written over the file would lose the rest of it.
  const opened = openedDocument(editor);
  if (opened.isOpening()) throw new Error('the document is still being opened');
  const file = opened.file;
  const doc = editor.state.doc;
  if (!file) return convertDocument(doc, '\n', true);
  if (doc === file.doc) return { markdown: file.text, written: writtenAsOpened(file) };

  const { blocks, eol } = file;
  const indexOf = new Map<ProseMirrorNode, number>();
  doc.forEach((node, _offset, index) => indexOf.set(node, index));

  // Untouched blocks in document order, kept only while their file order rises.
  const anchors: { block: number; at: number }[] = [];
  const intact: { block: number; at: number }[] = [];
  blocks.forEach((block, i) => {
    if (block.nodes.length === 0) return;
    const at = indexOf.get(block.nodes[0]);
    if (at === undefined || at + block.nodes.length > doc.childCount) return;
    if (block.nodes.every((node, j) => doc.child(at + j) === node)) intact.push({ block: i, at });
  });
  intact.sort((a, b) => a.at - b.at);
  for (const anchor of intact) {
    const last = anchors[anchors.length - 1];
    if (!last || (anchor.block > last.block && anchor.at >= last.at + blocks[last.block].nodes.length)) anchors.push(anchor);
  }

  const keepsText = blocks.some((b) => b.nodes.length === 0 && b.text.trim() !== '');
  if (anchors.length === 0 && !keepsText) {
    // Nothing of the file is left as it was; a block still of its old type is
    // written again from its own text, else the whole document is converted.
    const all: ProseMirrorNode[] = [];
    doc.forEach((node) => all.push(node));
    if (pairBlocks(blocks, 0, blocks.length, all).size === 0) return convertDocument(doc, eol, file.finalBreak);
  }

  const pieces: Piece[] = [];
  const original = (i: number, nodes?: [number, number]) =>
    pieces.push({ kind: 'original', block: i, ...splitSeparator(blocks[i].text), nodes });
  const context: Context = {
    fresh: (node) => nodesToMarkdown([node]).replace(/\n+$/, ''),
    links: file.links,
  };
  const gap = (fromBlock: number, toBlock: number, fromNode: number, toNode: number) => {
    const nodes: ProseMirrorNode[] = [];
    for (let k = fromNode; k < toNode; k++) nodes.push(doc.child(k));
    let first = fromNode; // the document index of nodes[0]
    if (nodes.length > 0 && fromNode === 0 && isFrontMatter(nodes[0])) {
      const close = blocks[0]?.frontMatter?.close;
      const sep = blocks[0]?.frontMatter ? splitSeparator(blocks[0].text).sep : '';
      pieces.push({ kind: 'frontMatter', body: withEol(writeFrontMatter(nodes[0].textContent, close), eol), sep, nodes: [0, 1] });
      nodes.shift();
      first++;
      if (blocks[fromBlock]?.frontMatter) fromBlock++;
    }
    // An edited block is written again from its own text where it can be;
    // other nodes go through the converter, several in a row at once.
    const paired = pairBlocks(blocks, fromBlock, toBlock, nodes);
    let next = 0;
    const fresh = (to: number) => {
      if (to <= next) return;
      const body = withEol(convertInStyle(nodes.slice(next, to), file).replace(/\n+$/, ''), eol);
      if (body) pieces.push({ kind: 'converted', body, sep: '', nodes: [first + next, first + to] });
      next = to;
    };
    for (let i = fromBlock; i < toBlock; i++) {
      const at = paired.get(i);
      if (blocks[i].nodes.length === 0) original(i);
      else if (at === undefined) fresh(nextPaired(paired, i, toBlock) ?? nodes.length);
      else {
        fresh(at);
        const { body, sep } = splitSeparator(blocks[i].text);
        const written = body.replace(/\r\n?/g, '\n');
        const spliced = written.length >= SPLICED_BLOCK ? spliceEdit(blocks[i].nodes[0], written, nodes[at]) : undefined;
        const text = spliced ?? rewriteSafely(blocks[i].nodes[0], written, nodes[at], context);
        if (text === undefined) fresh(at + 1);
        else {
          pieces.push({ kind: 'original', block: i, body: withEol(text, eol), sep, nodes: [first + at, first + at + 1] });
          next = at + 1;
        }
      }
    }
    fresh(nodes.length);
  };

  let block = 0;
  let node = 0;
  for (const anchor of anchors) {
    gap(block, anchor.block, node, anchor.at);
    original(anchor.block, [anchor.at, anchor.at + blocks[anchor.block].nodes.length]);
    block = anchor.block + 1;
    node = anchor.at + blocks[anchor.block].nodes.length;
  }
  gap(block, blocks.length, node, doc.childCount);

  return join(pieces, blocks.length, eol, file.finalBreak);
}

/** Where the nodes of a document still as opened lie in its file's text. */
function writtenAsOpened(file: OpenedFile): WrittenNodes[] {
  const written: WrittenNodes[] = [];
  let at = 0;
  let node = 0;
  for (const block of file.blocks) {
    const { body } = splitSeparator(block.text);
    if (block.nodes.length > 0) {
      written.push({ from: node, count: block.nodes.length, start: at, end: at + body.length, keptAfter: false });
      node += block.nodes.length;
    } else if (written.length > 0 && body) written[written.length - 1].keptAfter = true;
    at += block.text.length;
  }
  return written;
}

/** `rewriteBlock`, or undefined (the converter's form) should it fail: a save must not. */
function rewriteSafely(...args: Parameters<typeof rewriteBlock>): string | undefined {
  try {
    return rewriteBlock(...args);
  } catch (error) {
    console.error('writing an edited block again failed; converting it', error);
    return undefined;
  }
}

/**
 * Edited blocks between two untouched ones, each paired with the node it most
 * likely became: a single-node block and a node of the same type, in order.
 * Maps block index to node index.
 */
function pairBlocks(blocks: Block[], from: number, to: number, nodes: ProseMirrorNode[]): Map<number, number> {
  const paired = new Map<number, number>();
  let cursor = 0;
  for (let i = from; i < to; i++) {
    if (blocks[i].nodes.length !== 1) continue;
    const type = blocks[i].nodes[0].type;
    let k = cursor;
    while (k < nodes.length && nodes[k].type !== type) k++;
    if (k < nodes.length) {
      paired.set(i, k);
      cursor = k + 1;
    }
  }
  return paired;
}

/** The node index of the next paired block after `i`. */
function nextPaired(paired: Map<number, number>, i: number, to: number): number | undefined {
  for (let j = i + 1; j < to; j++) if (paired.has(j)) return paired.get(j);
  return undefined;
}

/** A piece of the written document; `nodes`: the top-level nodes [from, to) it writes. */
type Piece =
  | { kind: 'original'; block: number; body: string; sep: string; nodes?: [number, number] }
  | { kind: 'converted' | 'frontMatter'; body: string; sep: string; nodes?: [number, number] };

function join(pieces: Piece[], blockCount: number, eol: string, finalBreak: boolean): { markdown: string; written: WrittenNodes[] } {
  let out = '';
  const written: WrittenNodes[] = [];
  pieces.forEach((piece, i) => {
    if (piece.nodes && piece.nodes[1] > piece.nodes[0]) {
      written.push({
        from: piece.nodes[0],
        count: piece.nodes[1] - piece.nodes[0],
        start: out.length,
        end: out.length + piece.body.length,
        keptAfter: false,
      });
    } else if (written.length > 0 && piece.body) written[written.length - 1].keptAfter = true;
    out += piece.body;
    const next = pieces[i + 1];
    if (!next) {
      const wasLast = piece.kind === 'original' && piece.block === blockCount - 1;
      out += wasLast ? piece.sep : finalBreak && piece.body ? eol : '';
    } else if (piece.kind === 'frontMatter') {
      out += piece.sep || eol;
    } else if (piece.kind === 'original' && next.kind === 'original' && next.block === piece.block + 1) {
      out += piece.sep;
    } else {
      // Blocks that were not neighbours in the file need a blank line between them.
      out += countBreaks(piece.sep) >= 2 ? piece.sep : eol + eol;
    }
  });
  return { markdown: out, written };
}

/** Every block converted, with where each went. */
function convertDocument(doc: ProseMirrorNode, eol: string, finalBreak: boolean): { markdown: string; written: WrittenNodes[] } {
  const nodes: ProseMirrorNode[] = [];
  doc.forEach((node) => nodes.push(node));
  let front = '';
  const written: WrittenNodes[] = [];
  if (nodes.length > 0 && isFrontMatter(nodes[0])) {
    front = writeFrontMatter(nodes.shift()!.textContent) + '\n';
    written.push({ from: 0, count: 1, start: 0, end: front.length - 1, keptAfter: false });
  }
  const { text, placed } = nodes.length > 0 ? nodesToMarkdownPlaced(nodes) : { text: '\n', placed: [] };
  const body = front && text !== '\n' ? `\n${text}` : front ? '' : text;
  const offset = front.length + (body.startsWith('\n') && front ? 1 : 0);
  // A node that writes nothing (an empty paragraph) goes with the run before it, or the one after.
  const first = written.length;
  let waiting = 0;
  placed.forEach((place, i) => {
    const node = first + i;
    const last = written[written.length - 1];
    if (!place) {
      if (written.length > first) last.count++;
      else waiting++;
      return;
    }
    if (place.separated && written.length > first) last.keptAfter = true;
    written.push({ from: node - waiting, count: 1 + waiting, start: offset + place.start, end: offset + place.end, keptAfter: false });
    waiting = 0;
  });
  if (waiting > 0) written.push({ from: first, count: waiting, start: offset, end: offset, keptAfter: false });
  let markdown = front + body;
  if (!finalBreak) markdown = markdown.replace(/\n+$/, '');
  if (eol === '\n') return { markdown, written };
  // Each line break before a place becomes two characters.
  const breaksBefore = lineBreaksBefore(markdown);
  for (const run of written) {
    run.start += breaksBefore(run.start);
    run.end += breaksBefore(run.end);
  }
  return { markdown: withEol(markdown, eol), written };
}

/** Counts the line breaks before an offset, for offsets asked in rising order. */
function lineBreaksBefore(text: string): (offset: number) => number {
  let at = 0;
  let count = 0;
  return (offset) => {
    for (; at < offset; at++) if (text.charCodeAt(at) === 10) count++;
    return count;
  };
}

/**
 * New blocks in an opened file, written the way the file writes lists, fences,
 * headings, emphasis and line breaks; in the converter's defaults should the
 * file's forms read differently (an underscore inside a word, say).
 */
function convertInStyle(nodes: ProseMirrorNode[], file: OpenedFile): string {
  const plain = nodesToMarkdown(nodes);
  const keepsMeaning = readsAs(nodes, file.links, () => plain);
  for (const dialect of [file.style.inline(file.text), file.style.blocks()]) {
    if (Object.values(dialect).every((v) => v === undefined)) continue;
    const styled = nodesToMarkdown(nodes, dialect);
    if (styled === plain || keepsMeaning(styled)) return styled;
  }
  return plain;
}

function isFrontMatter(node: ProseMirrorNode): boolean {
  return node.type.name === 'codeBlock' && node.attrs.language === FRONT_MATTER_LANGUAGE;
}
function splitSeparator(text: string): { body: string; sep: string } {
  const m = /\s*$/.exec(text)!;
  return { body: text.slice(0, m.index), sep: m[0] };
}

function countBreaks(text: string): number {
  let n = 0;
  for (const ch of text) if (ch === '\n') n++;
  return n;
}
