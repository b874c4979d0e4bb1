import type { Tokens } from 'marked';
import type { MarkdownType } from './markdown-type';

export const heading: MarkdownType = {
  name: 'heading',
  read: {
    block: {
      heading: (b, t) => [b.textblock('heading', { level: (t as Tokens.Heading).depth }, (t as Tokens.Heading).tokens)],
    },
  },
  write: {
    block: (w, node) => {
      const level = node.attrs.level as number;
      // A heading is one line: its line breaks are written as `<br>`; a last run of "#" is not a closing sequence.
      const text = w.inline(node, true).replace(/(^|[ \t])(#+)([ \t]*)$/, '$1\\$2$3');
      if (w.dialect.setext && level <= 2 && text.trim() !== '') {
        return `${text}\n${(level === 1 ? '=' : '-').repeat(Math.max(3, text.length))}`;
      }
      return `${'#'.repeat(level)} ${text}`.trimEnd();
    },
  },
  rewrite: 'heading',
  paste: { block: / {0,3}#{1,6}[ \t]+\S/ },
  dialect: {
    keys: ['setext'],
    see: (token, d) => {
      if (d.setext === undefined && (token as Tokens.Heading).depth <= 2) d.setext = !/^ {0,3}#/.test(token.raw);
    },
  },
  dom: {},
};
