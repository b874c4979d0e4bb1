import { Marked } from 'marked';
import { afterAll, it } from 'vitest';
import { markdownToHtml } from '../../ui/markdown/markdownToHtml';
import { PATHOLOGICAL } from '../lib/pathological.mjs';

// Each hostile input at its sizes, marked alone beside ours, to tell our extensions' share from
// the library's. Prints a table; asserts nothing. "failed" is a conversion that threw (e.g. the
// stack overflowed).

const rows: string[][] = [['input', 'size', 'markdownToHtml s', 'marked alone s']];

function seconds(run: () => unknown): string {
  const start = performance.now();
  try {
    run();
  } catch {
    return 'failed';
  }
  return ((performance.now() - start) / 1000).toFixed(3);
}

for (const { name, make, sizes } of PATHOLOGICAL) {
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
