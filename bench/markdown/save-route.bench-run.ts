import { getHTMLFromFragment, getSchema } from '@tiptap/core';
import { Fragment, type Node as ProseMirrorNode } from '@tiptap/pm/model';
import { afterAll, it } from 'vitest';
import { createExtensions } from '../../ui/editor/extensions';
import { marked } from '../../ui/markdown/markdown-to-html';
import { nodesToMarkdown } from '../../ui/markdown/node-to-markdown';
import { blockToNodes } from '../../ui/markdown/token-to-node';
import { printTable } from './print-table';
import { HEADER, raceRoutes, type Route, SIZES } from './route-race';

// Writing a whole document anew (a document that came from no file, every block new):
// the node writer, beside the nodes' HTML alone (what an export serialises) for scale. The
// document is the installed packages' READMEs, built into nodes from marked's tokens
// (blocks the token table leaves to the HTML route are left out). Prints a table;
// asserts nothing.

const rows: string[][] = [HEADER];
const schema = getSchema(createExtensions());
const names = { html: 'nodes to HTML alone', nodes: 'save via nodes' };

const routes: Record<Route, (nodes: ProseMirrorNode[]) => string> = {
  html: (nodes) => getHTMLFromFragment(Fragment.fromArray(nodes), schema),
  nodes: (nodes) => nodesToMarkdown(nodes),
};

const nodesOf = (text: string) => marked.lexer(text).flatMap((token) => blockToNodes(schema, token) ?? []);

for (const size of SIZES) {
  it(`${size} MB`, () => raceRoutes(size, names, nodesOf, (route, nodes) => ({ timed: () => routes[route](nodes) }), rows));
}

afterAll(() => printTable(rows));
