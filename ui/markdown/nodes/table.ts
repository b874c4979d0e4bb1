import type { Node as ProseMirrorNode } from '@tiptap/pm/model';
import type { Tokens } from 'marked';
import type { MarkdownWriter } from '../node-to-markdown';
import { cellText, pipeTable, type Alignment } from '../pipe-table';
import type { MarkdownType } from './markdown-type';

/**
 * The table's cells, or undefined when a pipe table cannot hold it: no header
 * row, merged cells, set widths or heights, or block content in a cell.
 */
function pipeRows(w: MarkdownWriter, table: ProseMirrorNode): { cells: string[][]; align: Alignment[] } | undefined {
  const cells: string[][] = [];
  const align: Alignment[] = [];
  for (let r = 0; r < table.childCount; r++) {
    const row = table.child(r);
    if (row.attrs.height) return undefined;
    const out: string[] = [];
    for (let c = 0; c < row.childCount; c++) {
      const cell = row.child(c);
      if (cell.type.name !== (r === 0 ? 'tableHeader' : 'tableCell')) return undefined;
      if (cell.attrs.colspan !== 1 || cell.attrs.rowspan !== 1 || cell.attrs.colwidth) return undefined;
      if (cell.childCount > 1 || (cell.childCount === 1 && cell.child(0).type.name !== 'paragraph')) return undefined;
      out.push(cellText(cell.childCount === 0 ? '' : w.inline(cell.child(0))));
      if (r === 0) align.push((cell.attrs.align as Alignment) ?? null);
    }
    cells.push(out);
  }
  if (cells.length === 0 || align.length === 0 || cells.some((row) => row.length !== align.length)) return undefined;
  return { cells, align: align.map((a) => (a === 'left' || a === 'center' || a === 'right' ? a : null)) };
}

export const table: MarkdownType = {
  name: 'table',
  read: {
    block: {
      table: (b, t) => {
        const token = t as Tokens.Table;
        const row = (cells: Tokens.TableCell[], cellType: string) =>
          b.container(
            'tableRow',
            null,
            cells.map((cell) => b.container(cellType, { align: cell.align ?? null }, [b.textblock('paragraph', null, cell.tokens)])),
          );
        return [b.container('table', null, [row(token.header, 'tableHeader'), ...token.rows.map((cells) => row(cells, 'tableCell'))])];
      },
    },
  },
  // A pipe table with its alignment; clean HTML when a pipe table cannot hold it.
  write: {
    block: (w, node) => {
      const rows = pipeRows(w, node);
      return rows ? pipeTable(rows.cells, rows.align).join('\n') : w.html(node);
    },
  },
  rewrite: 'table',
  paste: { block: / *\|.*\|[ \t]*$/ },
  dialect: { none: 'padded to its columns, as pipe-table.ts writes' },
  dom: {},
};

const byTable = (name: string): MarkdownType => ({
  name,
  read: { by: 'table' },
  write: { by: 'table' },
  rewrite: { by: 'table' },
  paste: { none: 'pasted as part of its table' },
  dialect: { none: 'its table\'s' },
  dom: {},
});

export const tableRow = byTable('tableRow');
export const tableHeader = byTable('tableHeader');
export const tableCell = byTable('tableCell');
