import type { Editor } from '@tiptap/core';
import type { Node as ProseMirrorNode } from '@tiptap/pm/model';
import { Marked } from 'marked';
import { afterAll, it } from 'vitest';
import { loadMarkdown, saveMarkdown } from '../../ui/markdown/document';
import { largeMarkdown } from '../../ui/markdown/large-document';
import { markdownToHtml } from '../../ui/markdown/markdown-to-html';
import { nodesToMarkdown } from '../../ui/markdown/node-to-markdown';
import { headlessEditor } from '../../ui/testing/headless-editor';
import { printTable } from './print-table';

// Open and save of real Markdown (the installed packages' READMEs), next to marked
// alone on the same text. Opening and whole-document saves are timed once (a 5 MB
// document in a DOM emulation is too heavy to repeat); the cheap figures are
// medians of three after a warm-up. Prints a table; asserts nothing.

const rows: string[][] = [['size', 'operation', 'seconds', 'MB/s', '× marked']];

function seconds(run: () => unknown): number {
  const start = performance.now();
  run();
  return (performance.now() - start) / 1000;
}

/** For the cheap figures: the median of three runs after a warm-up. */
function median(run: () => unknown): number {
  run();
  const times = [seconds(run), seconds(run), seconds(run)];
  return times.sort((a, b) => a - b)[1];
}

/** Puts a paragraph at the end and takes it away: a new document whose blocks are the old ones. */
function touch(editor: Editor): void {
  const paragraph = editor.schema.nodes.paragraph.create();
  const end = editor.state.doc.content.size;
  editor.view.dispatch(editor.state.tr.insert(end, paragraph));
  editor.view.dispatch(editor.state.tr.delete(end, end + paragraph.nodeSize));
}

/** Inserts a word at the start of the first paragraph past the middle. */
function editOneBlock(editor: Editor): void {
  let target = -1;
  editor.state.doc.forEach((node, pos) => {
    if (target < 0 && pos > editor.state.doc.content.size / 2 && node.type.name === 'paragraph') target = pos + 1;
  });
  editor.view.dispatch(editor.state.tr.insertText('Edited ', target));
}

function measure(megabytes: number): void {
  const text = largeMarkdown(megabytes * 1_000_000);
  const mb = new TextEncoder().encode(text).length / 1_000_000;
  const editor = headlessEditor();
  const plain = new Marked({ gfm: true, breaks: false });
  const results: [string, number][] = [];

  results.push(['marked alone', median(() => plain.parse(text, { async: false }))]);
  results.push(['markdownToHtml', median(() => markdownToHtml(text))]);
  results.push(['open: loadMarkdown (import + load)', seconds(() => loadMarkdown(editor, text))]);
  const nodes: ProseMirrorNode[] = [];
  editor.state.doc.forEach((node) => nodes.push(node));
  results.push(['save whole: nodesToMarkdown', seconds(() => nodesToMarkdown(nodes))]);
  results.push(['save no-op: saveMarkdown, untouched', median(() => saveMarkdown(editor))]);
  touch(editor);
  results.push(['save no-op: saveMarkdown, edit undone', median(() => saveMarkdown(editor))]);
  editOneBlock(editor);
  results.push(['save: saveMarkdown, one block edited', median(() => saveMarkdown(editor))]);
  editor.destroy();

  const marked = results[0][1];
  for (const [name, s] of results) {
    rows.push([`${mb.toFixed(2)} MB`, name, s.toFixed(3), (mb / s).toFixed(2), (s / marked).toFixed(2)]);
  }
}

it('1 MB', () => measure(1));
it('5 MB', () => measure(5));

afterAll(() => printTable(rows));
