import { getHTMLFromFragment, getSchema } from '@tiptap/core';
import { Fragment, type Node as ProseMirrorNode } from '@tiptap/pm/model';
import { afterAll, it } from 'vitest';
import { createExtensions } from '../../ui/editor/extensions';
import { htmlToMarkdown } from '../../ui/markdown/html-to-markdown';
import { largeMarkdown } from '../../ui/markdown/large-document';
import { marked } from '../../ui/markdown/markdown-to-html';
import { nodesToMarkdown } from '../../ui/markdown/node-to-markdown';
import { blockToNodes } from '../../ui/markdown/token-to-node';
import { printTable } from './print-table';

// Writing a whole document anew (a document that came from no file, every block new):
// the editor's nodes through their HTML and turndown beside the node writer, the two in
// alternation in one process, several rounds, and marked's lexing alone for scale. The
// document is the installed packages' READMEs, built into nodes from marked's tokens
// (blocks the token table leaves to the HTML route are left out). Prints a table;
// asserts nothing. `ROUNDS` sets the rounds (default 3), `SIZES` the sizes in MB (default "1 5").

const ROUNDS = Number(process.env.ROUNDS ?? 3);
const SIZES = (process.env.SIZES ?? '1 5').split(' ').map(Number);
const rows: string[][] = [['size', 'operation', 'runs, s', 'median, s', '× lexing']];
const schema = getSchema(createExtensions());

type SaveRoute = 'html' | 'nodes';
const routes: Record<SaveRoute, (nodes: ProseMirrorNode[]) => string> = {
  html: (nodes) => htmlToMarkdown(getHTMLFromFragment(Fragment.fromArray(nodes), schema)),
  nodes: (nodes) => nodesToMarkdown(nodes),
};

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
  const nodes = marked.lexer(text).flatMap((token) => blockToNodes(schema, token) ?? []);
  const times: Record<SaveRoute, number[]> = { html: [], nodes: [] };
  for (let round = 0; round < ROUNDS; round++) {
    // Which goes first alternates too, so neither always runs on a warmer heap.
    const order: SaveRoute[] = round % 2 === 0 ? ['html', 'nodes'] : ['nodes', 'html'];
    for (const route of order) {
      times[route].push(seconds(() => routes[route](nodes)));
      process.stderr.write(`${mb.toFixed(2)} MB round ${round + 1} ${route}: ${times[route].at(-1)!.toFixed(2)} s\n`);
    }
  }

  const lex = median(lexing);
  const row = (name: string, runs: number[]) =>
    rows.push([`${mb.toFixed(2)} MB`, name, runs.map((s) => s.toFixed(2)).join(' '), median(runs).toFixed(3), (median(runs) / lex).toFixed(1)]);
  row('marked lexing alone', lexing);
  if (ROUNDS === 0) return;
  row('save via HTML and turndown', times.html);
  row('save via nodes', times.nodes);
  const ratios = times.html.map((h, i) => h / times.nodes[i]);
  rows.push([`${mb.toFixed(2)} MB`, 'HTML ÷ nodes, per round', ratios.map((r) => r.toFixed(2)).join(' '), median(ratios).toFixed(2), '']);
}

for (const size of SIZES) it(`${size} MB`, () => measure(size));

afterAll(() => printTable(rows));
