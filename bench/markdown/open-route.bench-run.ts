import { afterAll, it } from 'vitest';
import { loadMarkdown } from '../../ui/markdown/document';
import { headlessEditor } from '../../ui/testing/headless-editor';
import { printTable } from './print-table';
import { HEADER, raceRoutes, SIZES } from './route-race';

// Opening real Markdown (the installed packages' READMEs) with each block's nodes built
// from marked's tokens, beside every block through its HTML and the page's parser.
// Prints a table; asserts nothing.

const rows: string[][] = [HEADER];
const names = { html: 'open via HTML', nodes: 'open via nodes' };

for (const size of SIZES) {
  it(`${size} MB`, () =>
    raceRoutes(size, names, (text) => text, (route, text) => {
      // A fresh editor each time: replacing a long document costs happy-dom more than opening it.
      const editor = headlessEditor();
      return { timed: () => loadMarkdown(editor, text, { route }), done: () => editor.destroy() };
    }, rows));
}

afterAll(() => printTable(rows));
