import { largeMarkdown } from '../../ui/markdown/large-document';
import { marked } from '../../ui/markdown/markdown-to-html';

// Two ways of doing one job on the same real Markdown, in alternation in one process for
// several rounds, with marked's lexing alone for scale. `ROUNDS` sets the rounds (default 3),
// `SIZES` the sizes in MB (default "1 5").

export const ROUNDS = Number(process.env.ROUNDS ?? 3);
export const SIZES = (process.env.SIZES ?? '1 5').split(' ').map(Number);
export const HEADER = ['size', 'operation', 'runs, s', 'median, s', '× lexing'];

export type Route = 'html' | 'nodes';

function seconds(run: () => unknown): number {
  const start = performance.now();
  run();
  return (performance.now() - start) / 1000;
}

const median = (times: number[]) => [...times].sort((a, b) => a - b)[Math.floor(times.length / 2)];

/** One timed run, with what it needs made before and undone after, both untimed. */
export interface Run {
  timed: () => unknown;
  done?: () => void;
}

/**
 * Times each route's run on a document of `megabytes`, and adds the table's rows.
 * `prepare` makes what the routes take from the Markdown, outside the timing.
 */
export function raceRoutes<T>(
  megabytes: number,
  names: Record<Route, string>,
  prepare: (text: string) => T,
  run: (route: Route, input: T) => Run,
  rows: string[][],
): void {
  const text = largeMarkdown(megabytes * 1_000_000);
  const mb = new TextEncoder().encode(text).length / 1_000_000;
  marked.lexer(text);
  const lexing = [0, 0, 0].map(() => seconds(() => marked.lexer(text)));
  const input = prepare(text);
  const times: Record<Route, number[]> = { html: [], nodes: [] };
  for (let round = 0; round < ROUNDS; round++) {
    // Which goes first alternates too, so neither always runs on a warmer heap.
    const order: Route[] = round % 2 === 0 ? ['html', 'nodes'] : ['nodes', 'html'];
    for (const route of order) {
      const { timed, done } = run(route, input);
      times[route].push(seconds(timed));
      done?.();
      process.stderr.write(`${mb.toFixed(2)} MB round ${round + 1} ${route}: ${times[route].at(-1)!.toFixed(2)} s\n`);
    }
  }

  const lex = median(lexing);
  const row = (name: string, runs: number[]) =>
    rows.push([`${mb.toFixed(2)} MB`, name, runs.map((s) => s.toFixed(2)).join(' '), median(runs).toFixed(3), (median(runs) / lex).toFixed(1)]);
  row('marked lexing alone', lexing);
  if (ROUNDS === 0) return;
  row(names.html, times.html);
  row(names.nodes, times.nodes);
  const ratios = times.html.map((h, i) => h / times.nodes[i]);
  rows.push([`${mb.toFixed(2)} MB`, 'HTML ÷ nodes, per round', ratios.map((r) => r.toFixed(2)).join(' '), median(ratios).toFixed(2), '']);
}
