import type { MarkdownType } from './markdown-type';

/** The document: its blocks, written one after another with a blank line between. */
export const doc: MarkdownType = {
  name: 'doc',
  read: { block: { space: () => [], def: () => [] } },
  write: { by: 'the document writer (document.ts)' },
  rewrite: { by: 'the document writer (document.ts)' },
  paste: { none: 'a paste is never a whole document' },
  dialect: { none: 'blocks are separated by one blank line' },
  dom: {},
};
