import type { Tokens } from 'marked';
import type { MarkdownType } from './markdown-type';
import { decodeHtml, decodeText, unbuildable } from './reading';

/** Plain text: the writer escapes it where it would read as something else (markdown-text.ts). */
export const text: MarkdownType = {
  name: 'text',
  read: {
    inline: {
      text: (b, t, run, marks) => {
        const token = t as Tokens.Text;
        if (token.tokens) b.inline(token.tokens, run, marks);
        // Text inside `<kbd>`, `<code>`… goes into the HTML as written.
        else if (token.escaped) run.text(token.text.includes('<') ? unbuildable() : decodeHtml(token.text), marks);
        else run.text(decodeText(token.text), marks);
      },
      escape: (_b, t, run, marks) => run.text((t as Tokens.Escape).text, marks),
      // A task box outside a task list stays text.
      checkbox: (_b, t, run, marks) => run.text((t as Tokens.Checkbox).raw, marks),
    },
  },
  write: { by: 'paragraph' },
  rewrite: { by: 'paragraph' },
  paste: { none: 'plain text' },
  dialect: { none: 'escaped one way' },
  dom: {},
};
