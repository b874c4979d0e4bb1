import { afterAll, it } from 'vitest';
import { loadMarkdown, type OpenRoute } from '../../ui/markdown/document';
import { largeMarkdown } from '../../ui/markdown/large-document';
import { marked } from '../../ui/markdown/markdown-to-html';
import { headlessEditor } from '../../ui/testing/headless-editor';
import { printTable } from './print-table';

// Opening real Markdown (the installed packages' READMEs) with each block's nodes built
// from marked's tokens, beside every block through its HTML and the page's parser: the
// two in alternation in one process, several rounds, and marked's lexing alone for
// scale. Prints a table; asserts nothing. `ROUNDS` sets the rounds (default 3), `SIZES` the
// sizes in MB (default "1 5").

const ROUNDS = Number(process.env.ROUNDS ?? 3);
const SIZES = (process.env.SIZES ?? '1 5').split(' ').map(Number);
const rows: string[][] = [['size', 'operation', 'runs, s', 'median, s', '× lexing']];

function seconds(run: () => unknown): number {
  const start = performance.now();
  run();
  return (performance.now() - start) / 1000;
}

const median = (times: number[]) => [...times].sort((a, b) => a - b)[Math.floor(times.length / 2)];

function measure(megabytes: number): void {
  const text = largeMarkdown(megabytes * 1_000_000);
  const mb = new TextEncoder().encode(text).length / 1_000_000;
  marked.lexer(text);
  const lexing = [0, 0, 0].map(() => seconds(() => marked.lexer(text)));
  const times: Record<OpenRoute, number[]> = { html: [], nodes: [] };
  for (let round = 0; round < ROUNDS; round++) {
    // Which goes first alternates too, so neither always runs on a warmer heap.
    const order: OpenRoute[] = round % 2 === 0 ? ['html', 'nodes'] : ['nodes', 'html'];
    for (const route of order) {
      // A fresh editor each time: replacing a long document costs happy-dom more than opening it.
      const editor = headlessEditor();
      times[route].push(seconds(() => loadMarkdown(editor, text, { route })));
      editor.destroy();
      process.stderr.write(`${mb.toFixed(2)} MB round ${round + 1} ${route}: ${times[route].at(-1)!.toFixed(2)} s\n`);
    }
  }

  const lex = median(lexing);
  const row = (name: string, runs: number[]) =>
    rows.push([`${mb.toFixed(2)} MB`, name, runs.map((s) => s.toFixed(2)).join(' '), median(runs).toFixed(3), (median(runs) / lex).toFixed(1)]);
  row('marked lexing alone', lexing);
  if (ROUNDS === 0) return;
  row('open via HTML', times.html);
  row('open via nodes', times.nodes);
  const ratios = times.html.map((h, i) => h / times.nodes[i]);
  rows.push([`${mb.toFixed(2)} MB`, 'HTML ÷ nodes, per round', ratios.map((r) => r.toFixed(2)).join(' '), median(ratios).toFixed(2), '']);
}

for (const size of SIZES) it(`${size} MB`, () => measure(size));

afterAll(() => printTable(rows));
