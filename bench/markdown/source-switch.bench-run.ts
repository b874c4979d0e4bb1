import { afterAll, it } from 'vitest';
import { loadMarkdown } from '../../ui/markdown/document';
import { largeMarkdown } from '../../ui/markdown/large-document';
import { documentSource, oneStepFrom, readSourceBack, textStateOf } from '../../ui/markdown/source-text';
import { headlessEditor } from '../../ui/testing/headless-editor';
import { printTable } from './print-table';

// View → Source at 1 MB and 5 MB (the installed packages' READMEs): the text shown (what a save
// writes), reading it back unchanged, and reading it back after one edit in the middle as the
// switch back does it (the changed blocks read in, the rest kept; one undo step). The view's own
// drawing is CodeMirror's and not in these. Prints a table; asserts nothing. SIZES in MB.

const SIZES = (process.env.SIZES ?? '1,5').split(',').map((mb) => Number(mb) * 1_000_000);
const RUNS = Number(process.env.RUNS ?? 5);
const rows: string[][] = [['source switch', 'document', 'median ms', 'max ms']];

const median = (values: number[]) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

it.each(SIZES)('%i characters', (size) => {
  const editor = headlessEditor();
  const markdown = largeMarkdown(size);
  const label = `${size / 1e6} MB`;
  const toSource: number[] = [];
  const backUnchanged: number[] = [];
  const backEdited: number[] = [];
  for (let run = 0; run < RUNS; run++) {
    loadMarkdown(editor, markdown);
    const before = textStateOf(editor);
    let start = performance.now();
    const source = documentSource(editor);
    toSource.push(performance.now() - start);

    start = performance.now();
    readSourceBack(editor, source, source.markdown);
    backUnchanged.push(performance.now() - start);

    const at = source.markdown.indexOf('\n\n', source.markdown.length / 2) + 2;
    const edited = `${source.markdown.slice(0, at)}An edit in the source, run ${run}.\n\n${source.markdown.slice(at)}`;
    start = performance.now();
    readSourceBack(editor, source, edited, { history: false });
    oneStepFrom(editor, before);
    backEdited.push(performance.now() - start);
  }
  editor.destroy();
  const ms = (values: number[]) => [median(values).toFixed(1), Math.max(...values).toFixed(1)];
  rows.push(['to the source (the text a save writes)', label, ...ms(toSource)]);
  rows.push(['back, no edit', label, ...ms(backUnchanged)]);
  rows.push(['back, one edit (one undo step)', label, ...ms(backEdited)]);
});

afterAll(() => printTable(rows));
