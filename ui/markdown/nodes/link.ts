import type { Tokens } from 'marked';
import { escapeDestination } from '../markdown-text';
import type { MarkdownType } from './markdown-type';
import { cleanUrl, plainAttribute, withMark } from './reading';

export const link: MarkdownType = {
  name: 'link',
  read: {
    inline: {
      link: (b, t, run, marks) => {
        const token = t as Tokens.Link;
        const href = cleanUrl(token.href);
        let inner = marks;
        if (href !== null) {
          const address = token.autolink ? href : plainAttribute(href);
          if (b.linkAllowed(address)) inner = withMark(marks, b.mark('link', { href: address }));
        }
        if (token.autolink) run.text(token.text, inner);
        else b.inline(token.tokens, run, inner);
      },
    },
  },
  write: { mark: { open: () => '[', close: (_w, mark) => `](${escapeDestination(String(mark.attrs.href ?? ''))})` } },
  rewrite: { by: 'paragraph' },
  // Pictures too.
  paste: { inline: /!?\[[^\]\n]+\]\([^)\s]+\)/ },
  dialect: { none: 'inline links' },
  dom: {},
  // The editor's own attributes of a link, which Markdown does not write.
  presentation: ['target', 'rel', 'class'],
};
