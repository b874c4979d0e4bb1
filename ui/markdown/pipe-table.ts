/** GitHub pipe tables: writing rows, delimiter rows and cells in the forms GitHub reads. */

export type Alignment = 'left' | 'center' | 'right' | null;

/**
 * A cell's inline Markdown on one line: a pipe is written `\|` (also inside code,
 * as GitHub wants it), a hard break `<br>`.
 */
export function cellText(markdown: string): string {
  return markdown
    .trim()
    .replace(/(?: {2,}|\\)\n/g, '<br>')
    .replace(/\n/g, ' ')
    .replace(/\|/g, '\\|');
}

/** Visible width of a cell's text, for padding. */
function width(text: string): number {
  return [...text].length;
}

/** One row, each cell padded to its column's width (`widths` may be shorter than the row). */
export function pipeRow(cells: string[], widths: number[] = [], align: Alignment[] = []): string {
  const padded = cells.map((cell, i) => {
    const room = Math.max(0, (widths[i] ?? 0) - width(cell));
    if (align[i] === 'right') return ' '.repeat(room) + cell;
    if (align[i] === 'center') return ' '.repeat(room >> 1) + cell + ' '.repeat(room - (room >> 1));
    return cell + ' '.repeat(room);
  });
  return `| ${padded.join(' | ')} |`;
}

export function delimiterRow(align: Alignment[], widths: number[] = []): string {
  const cells = align.map((a, i) => {
    const dashes = Math.max(3, widths[i] ?? 0) - (a === 'center' ? 2 : a ? 1 : 0);
    const run = '-'.repeat(Math.max(1, dashes));
    return a === 'center' ? `:${run}:` : a === 'left' ? `:${run}` : a === 'right' ? `${run}:` : run;
  });
  return `| ${cells.join(' | ')} |`;
}

/** A whole table, header row first, its columns padded so it reads well as plain text. */
export function pipeTable(rows: string[][], align: Alignment[]): string[] {
  const widths = align.map((_, c) => Math.max(3, ...rows.map((row) => width(row[c] ?? ''))));
  return [pipeRow(rows[0], widths, align), delimiterRow(align, widths), ...rows.slice(1).map((row) => pipeRow(row, widths, align))];
}

/** The cells of a row as written, without their padding; undefined when the line is no pipe row. */
export function splitRow(line: string): string[] | undefined {
  let text = line.trim();
  if (text.startsWith('|')) text = text.slice(1);
  if (text.endsWith('|') && !text.endsWith('\\|')) text = text.slice(0, -1);
  const cells: string[] = [];
  let cell = '';
  for (let i = 0; i < text.length; i++) {
    if (text[i] === '\\' && i + 1 < text.length) {
      cell += text[i] + text[i + 1];
      i++;
    } else if (text[i] === '|') {
      cells.push(cell);
      cell = '';
    } else cell += text[i];
  }
  cells.push(cell);
  return cells;
}

/** Each column's width in the delimiter row as written, so a rewritten row lines up with the rest. */
export function columnWidths(delimiter: string): number[] {
  return (splitRow(delimiter) ?? []).map((cell) => cell.trim().length);
}
