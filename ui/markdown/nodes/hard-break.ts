import type { MarkdownType } from './markdown-type';

export const hardBreak: MarkdownType = {
  name: 'hardBreak',
  read: { inline: { br: (b, _t, run, marks) => run.leaf(b.node('hardBreak'), marks) } },
  write: {
    inline: (w, node, next) => {
      const written = node.attrs.html as string | null;
      // The spaces written after it, unless nothing follows it any more.
      if (written) return next ? written : written.trimEnd();
      if (w.oneLine) return '<br>';
      return next ? `${w.dialect.hardBreak ?? '  '}\n` : '';
    },
  },
  rewrite: { by: 'paragraph' },
  paste: { none: 'plain line breaks' },
  dialect: {
    keys: ['hardBreak'],
    seeText: (text, d) => {
      if (d.hardBreak !== undefined) return;
      const backslash = /\S\\\n/.exec(text);
      const spaces = /\S {2,}\n/.exec(text);
      d.hardBreak = backslash && (!spaces || backslash.index < spaces.index) ? '\\' : '  ';
    },
  },
  dom: {},
  // `\`, two spaces or `<br>`: one line break.
  presentation: ['html'],
};
