import type { Tokens } from 'marked';
import type { MarkdownType } from './markdown-type';
import { alertOf } from './alert';

/** An alert marker the writer escaped, at the start of a plain quote: written as GitHub reads it. */
const ALERT = /^\\\[!(NOTE|TIP|IMPORTANT|WARNING|CAUTION)\\\](?:[ \t]*\n|[ \t]+|$)/i;

export const blockquote: MarkdownType = {
  name: 'blockquote',
  read: {
    block: {
      // A quote that opens with GitHub's alert marker is an alert.
      blockquote: (b, t) => alertOf(b, t as Tokens.Blockquote) ?? [b.container('blockquote', null, b.blocks((t as Tokens.Blockquote).tokens))],
    },
  },
  write: {
    block: (w, node) => {
      const body = w.children(node).replace(ALERT, (_m, kind) => `[!${kind}]\n`).replace(/\n+$/, '');
      return body.replace(/^/gm, '> ').replace(/^> $/gm, '>');
    },
  },
  rewrite: 'quote',
  paste: { block: / {0,3}>[ \t]?\S/ },
  dialect: { none: 'always "> "' },
  dom: {},
};
