import type { Node as ProseMirrorNode } from '@tiptap/pm/model';
import type { Tokens } from 'marked';
import { cellText, columnWidths, pipeRow } from '../pipe-table';
import { registerKind, writeChildren, type Context, type Line } from './block';

/** The cells of a pipe-table line as written, padding included, and the text around them. */
function splitLine(line: string): { lead: string; cells: string[]; trail: string } {
  const lead = /^\s*\|?/.exec(line)![0];
  let body = line.slice(lead.length);
  const trailMatch = /(?<!\\)\|\s*$/.exec(body);
  const trail = trailMatch ? trailMatch[0] : '';
  body = body.slice(0, body.length - trail.length);
  const cells: string[] = [];
  let cell = '';
  for (let i = 0; i < body.length; i++) {
    if (body[i] === '\\' && i + 1 < body.length) {
      cell += body[i] + body[++i];
    } else if (body[i] === '|') {
      cells.push(cell);
      cell = '';
    } else cell += body[i];
  }
  cells.push(cell);
  return { lead, cells, trail };
}

/** A cell's Markdown on one line, or undefined when a pipe table cannot hold the cell. */
function cellMarkdown(cell: ProseMirrorNode, context: Context): string | undefined {
  if (cell.attrs.colspan !== 1 || cell.attrs.rowspan !== 1 || cell.attrs.colwidth) return undefined;
  if (cell.childCount !== 1 || cell.child(0).type.name !== 'paragraph') return undefined;
  return cellText(context.fresh(cell.child(0)));
}

registerKind('pipe-table', {
  write(source, node, context) {
    const token = source.token as Tokens.Table;
    const columns = token.align.length;
    const opened = source.node;
    if (source.lines.length !== token.rows.length + 2 || opened.childCount !== token.rows.length + 1) return undefined;
    // The table must still be one a pipe table holds, with the same columns and alignment.
    let fits = true;
    node.forEach((row, _o, r) => {
      if (row.childCount !== columns || row.attrs.height) fits = false;
      row.forEach((cell, _p, c) => {
        if ((cell.type.name === 'tableHeader') !== (r === 0)) fits = false;
        if (r === 0 && (cell.attrs.align ?? null) !== token.align[c]) fits = false;
      });
    });
    if (!fits) return undefined;

    const lineOf = (row: number) => (row === 0 ? 0 : row + 1);
    const children = Array.from({ length: opened.childCount }, (_, r) => ({
      start: lineOf(r),
      end: lineOf(r) + 1,
      source: { node: opened.child(r), token, lines: [source.lines[lineOf(r)]] },
    }));
    const widths = columnWidths(source.lines[1]);
    let failed = false;
    const body = writeChildren(children, node, source.lines, {
      gap: [],
      write: (row, openedRow): Line[] => {
        const cells: string[] = [];
        let ok = true;
        row.forEach((cell) => {
          const text = cellMarkdown(cell, context);
          if (text === undefined) ok = false;
          else cells.push(text);
        });
        if (!ok) {
          failed = true;
          return [];
        }
        // An edited row keeps its untouched cells as written and each cell's width.
        const was = openedRow && splitLine(openedRow.source.lines[0]);
        if (was && was.cells.length === columns) {
          const out = was.cells.map((written, c) => {
            if (openedRow.source.node.child(c) === row.child(c)) return written;
            const room = written.length - 2 - [...cells[c]].length;
            return ` ${cells[c]}${' '.repeat(Math.max(0, room))} `;
          });
          return [{ text: `${was.lead}${out.join('|')}${was.trail}` }];
        }
        return [{ text: pipeRow(cells, widths, token.align) }];
      },
    });
    // The delimiter row follows the header row wherever the rows went.
    if (failed) return undefined;
    if (!body.some((line) => line.from === 1)) body.splice(1, 0, { text: source.lines[1], from: 1 });
    return body;
  },
});
