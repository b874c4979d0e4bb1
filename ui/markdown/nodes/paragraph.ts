import type { Tokens } from 'marked';
import { startInlineText } from '../inline-html';
import type { MarkdownType } from './markdown-type';

export const paragraph: MarkdownType = {
  name: 'paragraph',
  read: {
    // Each starts a stretch of text with no link open.
    block: { paragraph: (b, t) => (startInlineText(), [b.textblock('paragraph', null, (t as Tokens.Paragraph).tokens)]) },
  },
  write: { block: (w, node) => w.inline(node) },
  rewrite: 'inline',
  paste: { none: 'plain text is a paragraph already' },
  dialect: { none: 'its lines are the writer\'s' },
  dom: {},
};
