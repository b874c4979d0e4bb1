import type { Editor } from '@tiptap/core';
import { Fragment, type Node as ProseMirrorNode } from '@tiptap/pm/model';
import { closeHistory } from '@tiptap/pm/history';
import { showControls } from './control-characters';
import { lineEnding } from './line-endings';
import { reading, takeArrivedNodes, type KeptNodes } from './load';
import { openedDocument, type Block, type OpenedFile } from './opened-document';
import { sourceMarkdown, type WrittenNodes } from './save';

// The document as Markdown text and back: the text is what a save would write, and text
// read back in changes only the blocks whose text changed; every other block stays the very
// node it was, so the save writes it as before and nothing else notices.

/** The document's text as shown for editing, and where each top-level node lies in it. */
export interface SourceText {
  /** The document this text was written from. */
  doc: ProseMirrorNode;
  markdown: string;
  written: WrittenNodes[];
  /** The line ending the text writes. */
  eol: string;
}

/** The document as the save would write it; throws while the document is still being opened. */
export function documentSource(editor: Editor): SourceText {
  const { markdown, written } = sourceMarkdown(editor);
  const eol = openedDocument(editor).file?.eol ?? lineEnding(markdown);
  return { doc: editor.state.doc, markdown, written, eol };
}

/** Where each top-level node of the document read from a text lies in it. */
export interface ReadBack {
  /** Whether the document changed: false when the text is the one it was written as. */
  changed: boolean;
  /** Start and end (without the blank lines after) of each top-level node's block, in order. */
  spans: { start: number; end: number; count: number }[];
}

/**
 * Reads `text`, an edit of `source`, into the editor as one undoable step: only blocks whose
 * text changed become new nodes; the rest stay the nodes they were. The file the save writes
 * from becomes `text`, so saving writes exactly it. Throws when the text cannot be shown
 * (control characters beside the symbols they are shown as).
 */
export function readSourceBack(editor: Editor, source: SourceText, text: string): ReadBack {
  if (text === source.markdown) return { changed: false, spans: spansOf(source.written) };
  const { text: shown, shown: controlsShown } = showControls(text);
  const opened = openedDocument(editor);
  const before = editor.state.doc;
  const kept = keptNodes(source, text, before, opened.file?.links ?? {});
  const steps = reading(editor, shown, { kept });
  let step = steps.next();
  while (!step.done) step = steps.next();
  const { blocks, links, style } = step.value;

  const nodes = blocks.flatMap((block) => block.nodes);
  const tr = editor.state.tr;
  const oldCount = before.childCount;
  let start = 0;
  while (start < oldCount && start < nodes.length && before.child(start) === nodes[start]) start++;
  let tail = 0;
  while (tail < oldCount - start && tail < nodes.length - start && before.child(oldCount - 1 - tail) === nodes[nodes.length - 1 - tail]) tail++;
  if (start < oldCount - tail || start < nodes.length - tail) {
    let from = 0;
    for (let i = 0; i < start; i++) from += before.child(i).nodeSize;
    let to = from;
    for (let i = start; i < oldCount - tail; i++) to += before.child(i).nodeSize;
    const inserted = nodes.slice(start, nodes.length - tail);
    if (nodes.length === 0) {
      // A text with no visible block: the editor's one empty paragraph.
      tr.replaceWith(0, before.content.size, editor.schema.topNodeType.createAndFill()!.content);
    } else tr.replaceWith(from, to, Fragment.fromArray(inserted));
  }
  const revision = opened.newRevision();
  tr.setDocAttribute('textRevision', revision);
  closeHistory(tr);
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
  opened.addText(file);
  return { changed: true, spans: blockSpans(blocks) };
}

/**
 * The nodes a block read from the new text may keep: those of the block at the same place
 * before the edit, or at the same distance from the end after it, with the same text; none
 * once the link definitions differ, since references anywhere may read otherwise.
 */
function keptNodes(source: SourceText, text: string, doc: ProseMirrorNode, oldLinks: Record<string, unknown>): KeptNodes {
  const old = source.markdown;
  const limit = Math.min(old.length, text.length);
  let prefix = 0;
  while (prefix < limit && old.charCodeAt(prefix) === text.charCodeAt(prefix)) prefix++;
  let suffix = 0;
  while (suffix < limit - prefix && old.charCodeAt(old.length - 1 - suffix) === text.charCodeAt(text.length - 1 - suffix)) suffix++;
  const shift = text.length - old.length;
  const byStart = new Map<number, WrittenNodes>();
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

function spansOf(written: WrittenNodes[]): ReadBack['spans'] {
  return written.map((run) => ({ start: run.start, end: run.end, count: run.count }));
}

function blockSpans(blocks: Block[]): ReadBack['spans'] {
  const spans: ReadBack['spans'] = [];
  let at = 0;
  for (const block of blocks) {
    if (block.nodes.length > 0) spans.push({ start: at, end: at + block.text.replace(/\s+$/, '').length, count: block.nodes.length });
    at += block.text.length;
  }
  return spans;
}
