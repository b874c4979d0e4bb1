import { Marked } from 'marked';
import { afterAll, it } from 'vitest';
import { markdownToHtml } from '../../ui/markdown/markdownToHtml';

// Inputs built to make a Markdown lexer work hard, each at a few sizes, so the table shows
// how the time to convert grows with the size (linear: doubling the size doubles the time).
// marked alone beside ours, to tell our extensions' share from the library's. Prints a
// table; asserts nothing. "failed" is a conversion that threw (e.g. the stack overflowed).

const rows: string[][] = [['input', 'size', 'markdownToHtml s', 'marked alone s']];

function repeatTo(unit: string, bytes: number): string {
  return unit.repeat(Math.max(1, Math.round(bytes / unit.length)));
}

const CASES: { name: string; make: (kb: number) => string; sizes: number[] }[] = [
  { name: '"[a]" repeated', make: (kb) => repeatTo('[a]', kb * 1000), sizes: [30, 60, 120] },
  { name: '"==a " repeated', make: (kb) => repeatTo('==a ', kb * 1000), sizes: [30, 60, 120] },
  { name: '"[[a" repeated', make: (kb) => repeatTo('[[a', kb * 1000), sizes: [30, 60, 120] },
  { name: '"*a **b _c __d " repeated', make: (kb) => repeatTo('*a **b _c __d ', kb * 1000), sizes: [5, 10, 20] },
  { name: 'one line of "- "', make: (kb) => repeatTo('- ', kb * 1000) + 'x', sizes: [1, 2, 4] },
  { name: '">" nesting', make: (kb) => repeatTo('>', kb * 1000) + ' x', sizes: [2.5, 5, 10] },
  { name: 'lists indented 0-49 deep, one per line', make: (kb) => Array.from({ length: Math.round((kb * 1000) / 52) }, (_, i) => '  '.repeat(i % 50) + '- x').join('\n'), sizes: [20, 40, 80] },
];

function seconds(run: () => unknown): string {
  const start = performance.now();
  try {
    run();
  } catch {
    return 'failed';
  }
  return ((performance.now() - start) / 1000).toFixed(3);
}

for (const { name, make, sizes } of CASES) {
  it(name, () => {
    const plain = new Marked({ gfm: true, breaks: false });
    for (const kb of sizes) {
      const text = make(kb);
      rows.push([name, `${(text.length / 1000).toFixed(1)} KB`, seconds(() => markdownToHtml(text)), seconds(() => plain.parse(text, { async: false }))]);
    }
  });
}

afterAll(() => {
  const widths = rows[0].map((_, c) => Math.max(...rows.map((r) => r[c].length)));
  const table = rows.map((r) => r.map((cell, c) => (c < 1 ? cell.padEnd(widths[c]) : cell.padStart(widths[c]))).join('  '));
  console.log(`\n${table.join('\n')}\n`);
});
