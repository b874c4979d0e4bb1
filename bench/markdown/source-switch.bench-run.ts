import { afterAll, it } from 'vitest';
import { loadMarkdown } from '../../ui/markdown/document';
import { largeMarkdown } from '../../ui/markdown/large-document';
import { openedDocument } from '../../ui/markdown/opened-document';
import { documentSource, keptNodes, readSourceBack } from '../../ui/markdown/source-text';
import { readAroundEdit } from '../../ui/markdown/source-window';
import { headlessEditor } from '../../ui/testing/headless-editor';
import { printTable } from './print-table';

// View → Source at 1 MB and 5 MB (the installed packages' READMEs), both ways, without an edit
// and after one: the text shown (what a save writes), also after one edit in the formatted
// view; reading it back unchanged; reading it back after one edit in the middle as the switch
// back does it (only the blocks around the edit read, the rest kept; one undo step), and, once,
// the same edit read by lexing the whole text, as switching back did before. The view's own
// drawing is CodeMirror's and not in these. Under happy-dom each update of the editor's view
// costs time by the document's size (its MutationObserver walks the whole tree as ProseMirror
// stops and starts observing), which the row of the reading alone leaves out. Prints a table;
// asserts nothing. SIZES in MB.

const SIZES = (process.env.SIZES ?? '1,5').split(',').map((mb) => Number(mb) * 1_000_000);
const RUNS = Number(process.env.RUNS ?? 5);
const rows: string[][] = [['source switch', 'document', 'median ms', 'max ms']];

const median = (values: number[]) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

/** The end of the first paragraph after the middle of the document. */
function paragraphEndAfterMiddle(editor: ReturnType<typeof headlessEditor>): number {
  const middle = editor.state.doc.content.size / 2;
  let end = -1;
  editor.state.doc.forEach((node, pos) => {
    if (end < 0 && pos >= middle && node.type.name === 'paragraph') end = pos + node.nodeSize - 1;
  });
  return end;
}

it.each(SIZES)('%i characters', (size) => {
  const editor = headlessEditor();
  const markdown = largeMarkdown(size);
  const label = `${size / 1e6} MB`;
  const toSource: number[] = [];
  const toSourceEdited: number[] = [];
  const backUnchanged: number[] = [];
  const backEdited: number[] = [];
  const backWhole: number[] = [];
  const readOnly: number[] = [];
  for (let run = 0; run < RUNS; run++) {
    loadMarkdown(editor, markdown);
    let start = performance.now();
    const source = documentSource(editor);
    toSource.push(performance.now() - start);

    start = performance.now();
    readSourceBack(editor, source, source.markdown);
    backUnchanged.push(performance.now() - start);

    const at = source.markdown.indexOf('\n\n', source.markdown.length / 2) + 2;
    const edited = `${source.markdown.slice(0, at)}An edit in the source, run ${run}.\n\n${source.markdown.slice(at)}`;
    start = performance.now();
    const file = openedDocument(editor).file!;
    if (!readAroundEdit(editor, file, edited, keptNodes(source, edited, editor.state.doc, file.links))) throw new Error('not read around the edit');
    readOnly.push(performance.now() - start);

    start = performance.now();
    const back = readSourceBack(editor, source, edited);
    backEdited.push(performance.now() - start);
    if (!back.around) throw new Error('the edit was read with the whole text');

    if (run === 0) {
      loadMarkdown(editor, markdown);
      start = performance.now();
      readSourceBack(editor, documentSource(editor), edited, { history: false, whole: true });
      backWhole.push(performance.now() - start);
    }

    loadMarkdown(editor, markdown);
    editor.view.dispatch(editor.state.tr.insertText(` Typed in the formatted view, run ${run}.`, paragraphEndAfterMiddle(editor)));
    start = performance.now();
    documentSource(editor);
    toSourceEdited.push(performance.now() - start);
  }
  editor.destroy();
  const ms = (values: number[]) => [median(values).toFixed(1), Math.max(...values).toFixed(1)];
  rows.push(['to the source, no edit (the text a save writes)', label, ...ms(toSource)]);
  rows.push(['to the source, one edit in the formatted view', label, ...ms(toSourceEdited)]);
  rows.push(['back, no edit', label, ...ms(backUnchanged)]);
  rows.push(['back, one edit: its blocks read (lexed, made nodes), the rest kept', label, ...ms(readOnly)]);
  rows.push(['back, one edit, into the editor as one undo step', label, ...ms(backEdited)]);
  rows.push(['back, one edit, the whole text read (once)', label, ...ms(backWhole)]);
});

afterAll(() => printTable(rows));
