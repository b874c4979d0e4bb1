import type { MarkdownType } from './markdown-type';

export const horizontalRule: MarkdownType = {
  name: 'horizontalRule',
  read: { block: { hr: (b) => [b.node('horizontalRule')] } },
  write: { block: () => '---' },
  rewrite: 'fresh',
  paste: { none: 'a line of dashes under text is a heading' },
  dialect: { none: 'always ---' },
  dom: {},
};
