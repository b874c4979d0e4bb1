import { alert } from './alert';
import { blockquote } from './blockquote';
import { codeBlock } from './code-block';
import { code } from './code';
import { doc } from './doc';
import { bold, highlight, italic, strike, underline } from './emphasis';
import { footnoteDefinition, footnoteReference } from './footnotes';
import { hardBreak } from './hard-break';
import { heading } from './heading';
import { horizontalRule } from './horizontal-rule';
import { htmlBlock, htmlToken, iframe, inlineHtml } from './html';
import { image } from './image';
import { link } from './link';
import { bulletList, listItem, orderedList, taskItem, taskList } from './lists';
import type { MarkdownType } from './markdown-type';
import { mathBlock, mathInline } from './math';
import { paragraph } from './paragraph';
import { table, tableCell, tableHeader, tableRow } from './table';
import { text } from './text';
import { wikilink } from './wikilink';

export type { MarkdownType } from './markdown-type';

/**
 * Every node and mark type the editor has, each with all it needs to be read from
 * and written to Markdown. The token table (token-to-node.ts), the writer
 * (node-to-markdown.ts), the rewrite kinds (rewrite/), the paste patterns
 * (clipboard.ts) and the file's dialect (file-dialect.ts) are assembled from it,
 * and so is the editor's schema (ui/editor/type-views.ts), in this order: within
 * TipTap's priorities it fixes the order of marks and of HTML parse rules.
 */
export const markdownTypes: readonly MarkdownType[] = [
  doc,
  text,
  paragraph,
  heading,
  blockquote,
  bulletList,
  listItem,
  horizontalRule,
  hardBreak,
  orderedList,
  codeBlock,
  image,
  iframe,
  htmlBlock,
  footnoteReference,
  footnoteDefinition,
  table,
  tableRow,
  tableHeader,
  tableCell,
  htmlToken,
  alert,
  mathBlock,
  mathInline,
  taskList,
  taskItem,
  bold,
  italic,
  strike,
  underline,
  highlight,
  code,
  link,
  wikilink,
  inlineHtml,
];

export const markdownTypeNamed = new Map(markdownTypes.map((type) => [type.name, type]));
