import type { Tokens } from 'marked';
import type { MarkdownType } from './markdown-type';

export const paragraph: MarkdownType = {
  name: 'paragraph',
  read: {
    block: { paragraph: (b, t) => [b.textblock('paragraph', null, (t as Tokens.Paragraph).tokens)] },
  },
  write: { block: (w, node) => w.inline(node) },
  rewrite: 'inline',
  paste: { none: 'plain text is a paragraph already' },
  dialect: { none: 'its lines are the writer\'s' },
  dom: {},
};
