import type { Tokens } from 'marked';
import { fenceFor } from '../markdown-text';
import type { MarkdownType } from './markdown-type';
import { unbuildable } from './reading';

export const codeBlock: MarkdownType = {
  name: 'codeBlock',
  read: {
    block: {
      code: (b, t) => {
        const token = t as Tokens.Code;
        if (token.escaped || token.text.includes('\0')) unbuildable();
        let text = token.text;
        // As the page's renderer writes it: the line break before the closing fence is not code.
        if (token.codeBlockStyle === 'indented') text = text.replace(/\n+$/, '');
        else if (text.endsWith('\n')) text = text.slice(0, -1);
        const language = (token.lang || '').trim().match(/^\S*/)?.[0] || null;
        return [b.node('codeBlock', { language }, text ? [b.schema.text(text)] : undefined)];
      },
    },
  },
  write: {
    block: (w, node) => {
      const text = node.textContent;
      const fence = fenceFor(text, w.dialect.fence);
      return `${fence}${(node.attrs.language as string | null) ?? ''}\n${text ? `${text}\n` : ''}${fence}`;
    },
  },
  rewrite: 'code',
  paste: { block: / {0,3}(?:```|~~~)/ },
  dialect: {
    keys: ['fence'],
    see: (token, d) => {
      if (d.fence) return;
      const m = /^ {0,3}(`{3,}|~{3,})/.exec(token.raw);
      if (m) d.fence = m[1];
    },
  },
  dom: {},
};
