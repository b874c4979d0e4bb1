import type { Editor } from '@tiptap/core';
import { Fragment, type Node as ProseMirrorNode } from '@tiptap/pm/model';
import { closeHistory } from '@tiptap/pm/history';
import type { Transaction } from '@tiptap/pm/state';
import { showControls, writtenOffsets } from './control-characters';
import { lineEnding } from './line-endings';
import { reading, takeArrivedNodes, type KeptNodes, type ReadText } from './load';
import { openedDocument, type Block, type OpenedFile } from './opened-document';
import { sourceMarkdown, type WrittenNodes } from './save';
import { readAroundEdit } from './source-window';
import { commonPrefix, commonSuffix } from './text-diff';
import { setTextRevision, textRevisionOf } from './text-revision';

// The document as Markdown text and back: the text is what a save would write, and text
// read back in changes only the blocks whose text changed; every other block stays the very
// node it was, so the save writes it as before and nothing else notices.

/** The document's text as shown for editing, and where each top-level node lies in it. */
export interface SourceText {
  /** The document this text was written from. */
  doc: ProseMirrorNode;
  markdown: string;
  written: TextSpan[];
  /** The line ending the text writes. */
  eol: string;
}

/** The document as the save would write it; throws while the document is still being opened. */
export function documentSource(editor: Editor): SourceText {
  const { markdown, written } = sourceMarkdown(editor);
  const eol = openedDocument(editor).file?.eol ?? lineEnding(markdown);
  return { doc: editor.state.doc, markdown, written, eol };
}

/** Top-level nodes [from, from + count) are written as text [start, end), blank lines after left out. */
export type TextSpan = Pick<WrittenNodes, 'from' | 'count' | 'start' | 'end'>;

/** Where each top-level node of the document read from a text lies in it. */
export interface ReadBack {
  /** Whether the document changed: false when the text is the one it was written as. */
  changed: boolean;
  /** Where each run of top-level nodes lies in the text, in order. */
  spans: TextSpan[];
  /** Whether only the blocks around the edit were read, not the whole text. */
  around?: boolean;
}

export interface ReadBackOptions {
  /** False: not a step of the undo history (a later one takes it in). */
  history?: boolean;
  /** Reads the whole text, not only around the edit (to compare the two). */
  whole?: boolean;
}

/**
 * Reads `text`, an edit of `source`, into the editor as one undoable step: only blocks whose
 * text changed become new nodes; the rest stay the nodes they were. The file the save writes
 * from becomes `text`, so saving writes exactly it. Throws when the text cannot be shown
 * (a control character followed by a variation selector).
 */
export function readSourceBack(editor: Editor, source: SourceText, text: string, options: ReadBackOptions = {}): ReadBack {
  if (text === source.markdown) return { changed: false, spans: spansOf(source.written) };
  const { text: shown, shown: controlsShown } = showControls(text);
  const opened = openedDocument(editor);
  const before = editor.state.doc;
  const keptInText = keptNodes(source, text, before, opened.file?.links ?? {});
  // Blocks are found in the text as shown, where a symbol that is text is one character longer.
  const toText = controlsShown ? writtenOffsets(shown) : null;
  const kept: KeptNodes = toText ? (start, end, links) => keptInText(toText(start), toText(end), links) : keptInText;
  const around = options.whole ? null : readAround(editor, opened.file, shown, kept);
  const { blocks, links, style } = around ?? readWhole(editor, shown, kept);

  const nodes = blocks.flatMap((block) => block.nodes);
  const revision = opened.newRevision();
  // A text with no visible block: the editor's one empty paragraph.
  const content = nodes.length > 0 ? Fragment.fromArray(nodes) : editor.schema.topNodeType.createAndFill()!.content;
  const target = editor.schema.topNodeType.create(before.attrs, content);
  const tr = setTextRevision(replaceBlocks(editor.state.tr, before, target), textRevisionOf(editor.state), revision);
  if (options.history === false) tr.setMeta('addToHistory', false).setMeta('preventUpdate', true);
  else closeHistory(tr);
  editor.view.dispatch(tr);

  const doc = takeArrivedNodes(editor.state.doc, blocks);
  const file: OpenedFile = {
    text: shown,
    doc,
    blocks,
    eol: lineEnding(shown),
    finalBreak: /[\r\n]$/.test(shown),
    links,
    style,
    controlsShown,
  };
  opened.addText(file, revision);
  const spans = blockSpans(blocks);
  return { changed: true, spans: toText ? spans.map((span) => ({ ...span, start: toText(span.start), end: toText(span.end) })) : spans, around: around !== null };
}

function readWhole(editor: Editor, text: string, kept: KeptNodes): ReadText {
  const steps = reading(editor, text, { kept });
  let step = steps.next();
  while (!step.done) step = steps.next();
  return step.value;
}

/** Around the edit, when the text was last read whole or so (with its controls shown as these are). */
function readAround(editor: Editor, file: OpenedFile | undefined, text: string, kept: KeptNodes): ReadText | null {
  return file ? readAroundEdit(editor, file, text, kept) : null;
}

/**
 * The nodes a block read from the new text may keep: those of the block at the same place
 * before the edit, or at the same distance from the end after it, with the same text; none
 * once the link definitions differ, since references anywhere may read otherwise.
 */
export function keptNodes(source: SourceText, text: string, doc: ProseMirrorNode, oldLinks: Record<string, unknown>): KeptNodes {
  const old = source.markdown;
  const prefix = commonPrefix(old, text);
  const suffix = commonSuffix(old, text, Math.min(old.length, text.length) - prefix);
  const shift = text.length - old.length;
  const byStart = new Map<number, TextSpan>();
  for (const run of source.written) byStart.set(run.start, run);
  const sameDoc = doc === source.doc;
  const checked = new Map<object, boolean>();
  return (start, end, links) => {
    if (!sameDoc) return undefined;
    if (links) {
      if (!checked.has(links)) checked.set(links, sameLinks(oldLinks, links));
      if (!checked.get(links)) return undefined;
    }
    let at: number;
    if (end <= prefix) at = start;
    else if (start >= text.length - suffix) at = start - shift;
    else return undefined;
    const run = byStart.get(at);
    if (!run || run.end !== end - (at === start ? 0 : shift)) return undefined;
    const nodes: ProseMirrorNode[] = [];
    for (let k = run.from; k < run.from + run.count; k++) nodes.push(doc.child(k));
    return nodes;
  };
}

function sameLinks(a: Record<string, unknown>, b: Record<string, unknown>): boolean {
  const keys = Object.keys(a);
  if (keys.length !== Object.keys(b).length) return false;
  return keys.every((key) => JSON.stringify(a[key]) === JSON.stringify(b[key]));
}

function spansOf(written: TextSpan[]): ReadBack['spans'] {
  return written.map(({ from, count, start, end }) => ({ from, count, start, end }));
}

function blockSpans(blocks: Block[]): ReadBack['spans'] {
  const spans: ReadBack['spans'] = [];
  let at = 0;
  let node = 0;
  for (const block of blocks) {
    const count = block.nodes.length;
    if (count > 0) spans.push({ from: node, count, start: at, end: at + block.text.replace(/\s+$/, '').length });
    node += count;
    at += block.text.length;
  }
  return spans;
}

/**
 * Makes the way from `before` to the editor's document one undo step: what several readings
 * changed since `before` is undone out of the history and done again as one step.
 */
export function oneStepFrom(editor: Editor, before: TextState): void {
  const after = textStateOf(editor);
  if (after.doc === before.doc && after.revision === before.revision) return;
  const back = setTextRevision(replaceBlocks(editor.state.tr, after.doc, before.doc), after.revision, before.revision);
  editor.view.dispatch(back.setMeta('addToHistory', false).setMeta('preventUpdate', true));
  const forth = setTextRevision(replaceBlocks(editor.state.tr, before.doc, after.doc), before.revision, after.revision);
  editor.view.dispatch(closeHistory(forth));
}

/** The document and the reading of its text it stands for. */
export interface TextState {
  doc: ProseMirrorNode;
  revision: number;
}

export function textStateOf(editor: Editor): TextState {
  return { doc: editor.state.doc, revision: textRevisionOf(editor.state) };
}

/** Replaces the top-level nodes that differ between `from` (the transaction's document) and `to`. */
function replaceBlocks(tr: Transaction, from: ProseMirrorNode, to: ProseMirrorNode): Transaction {
  const oldCount = from.childCount;
  const newCount = to.childCount;
  let start = 0;
  while (start < oldCount && start < newCount && from.child(start) === to.child(start)) start++;
  let tail = 0;
  while (tail < oldCount - start && tail < newCount - start && from.child(oldCount - 1 - tail) === to.child(newCount - 1 - tail)) tail++;
  let at = 0;
  for (let i = 0; i < start; i++) at += from.child(i).nodeSize;
  let end = at;
  for (let i = start; i < oldCount - tail; i++) end += from.child(i).nodeSize;
  const nodes: ProseMirrorNode[] = [];
  for (let i = start; i < newCount - tail; i++) nodes.push(to.child(i));
  if (end > at || nodes.length > 0) tr.replaceWith(at, end, Fragment.fromArray(nodes));
  return tr;
}
