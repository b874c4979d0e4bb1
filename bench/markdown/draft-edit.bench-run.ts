import type { Editor } from '@tiptap/core';
import { afterAll, it } from 'vitest';
import { loadMarkdown, saveMarkdown } from '../../ui/markdown/document';
import { largeMarkdown } from '../../ui/markdown/large-document';
import { DraftMirror } from '../../ui/session/draft-edits';
import { headlessEditor } from '../../ui/testing/headless-editor';
import { printTable } from './print-table';

// What one change costs the page to hand to the drafts journal, in the 1 MB document (the
// installed packages' READMEs), caret in a paragraph in the middle: the whole Markdown
// written and put in its message (how drafts went before) beside the edit of the changed
// block (how they go now), both in one run, per typed character. Prints a table; asserts
// nothing. PRESSES sets the number of characters (default 200).

const PRESSES = Number(process.env.PRESSES ?? 200);
const SIZE = 1_000_000;
const rows: string[][] = [['draft hand-over per change', 'document', 'median ms', 'p95 ms', 'bytes sent']];

function middleParagraphEnd(editor: Editor): number {
  const doc = editor.state.doc;
  let at = -1;
  doc.forEach((node, offset, index) => {
    if (at < 0 && index >= doc.childCount / 2 && node.type.name === 'paragraph' && node.textContent.length > 0) at = offset + 1 + node.content.size;
  });
  return at;
}

const median = (values: number[]) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const p95 = (values: number[]) => [...values].sort((a, b) => a - b)[Math.floor(values.length * 0.95)];

it(`${SIZE / 1e6} MB, ${PRESSES} characters`, () => {
  const editor = headlessEditor();
  loadMarkdown(editor, largeMarkdown(SIZE));
  const at = middleParagraphEnd(editor);
  const whole: number[] = [];
  const edit: number[] = [];
  let wholeBytes = 0;
  let editBytes = 0;
  const mirror = DraftMirror.whole(editor).mirror!;
  for (let i = 0; i < PRESSES; i++) {
    editor.view.dispatch(editor.state.tr.insertText('x', at + i));
    // Alternating which goes first, so neither gains from the other's warm caches.
    const measures: [() => void, () => void] = [
      () => {
        const start = performance.now();
        const message = JSON.stringify({ markdown: saveMarkdown(editor), path: '/docs/a.md' });
        whole.push(performance.now() - start);
        wholeBytes = message.length;
      },
      () => {
        const start = performance.now();
        const change = mirror.edit();
        if (!change) throw new Error('the change could not be written by itself');
        const message = JSON.stringify({ ...change, path: '/docs/a.md' });
        edit.push(performance.now() - start);
        editBytes = message.length;
      },
    ];
    if (i % 2) measures.reverse();
    for (const measure of measures) measure();
  }
  editor.destroy();
  const ms = (value: number) => value.toFixed(3);
  rows.push(['whole Markdown (before)', '1 MB', ms(median(whole)), ms(p95(whole)), String(wholeBytes)]);
  rows.push(['edit of the changed block (now)', '1 MB', ms(median(edit)), ms(p95(edit)), String(editBytes)]);
  rows.push(['ratio, before / now', '1 MB', `${(median(whole) / median(edit)).toFixed(0)}\u00d7`, `${(p95(whole) / p95(edit)).toFixed(0)}\u00d7`, `${(wholeBytes / editBytes).toFixed(0)}\u00d7`]);
});

afterAll(() => printTable(rows));
