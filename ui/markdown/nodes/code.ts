import type { Tokens } from 'marked';
import type { MarkdownType } from './markdown-type';
import { withMark } from './reading';

function codeDelimiter(content: string): string {
  const runs: string[] = content.match(/`+/g) ?? [];
  let delimiter = '`';
  while (runs.includes(delimiter)) delimiter += '`';
  return delimiter;
}

function codePadding(content: string): string {
  return /^`|^ .*?[^ ].* $|`$/.test(content) ? ' ' : '';
}

/** Code spans: written unescaped, between as many backticks as the code needs. */
export const code: MarkdownType = {
  name: 'code',
  read: { inline: { codespan: (b, t, run, marks) => run.text((t as Tokens.Codespan).text, withMark(marks, b.mark('code'))) } },
  write: {
    mark: {
      raw: true,
      open: (_w, _m, content) => codeDelimiter(content) + codePadding(content),
      close: (_w, _m, content) => codePadding(content) + codeDelimiter(content),
    },
  },
  rewrite: { by: 'paragraph' },
  paste: { inline: /`[^`\n]+`/ },
  dialect: { none: 'backticks' },
  dom: {},
};
