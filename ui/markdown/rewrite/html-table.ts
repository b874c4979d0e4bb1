import { DOMSerializer, type Mark, type Node as ProseMirrorNode } from '@tiptap/pm/model';
import { escapeHtml } from '../escape-html';
import { cleanTable, storedHtml } from '../nodes/writing';
import { registerKind, type Line } from './block';

/** Where a cell or a row lies in the table's HTML: its open tag at `start`, content from `open` to `close`, ending at `end`. */
interface Span {
  start: number;
  open: number;
  close: number;
  end: number;
}

interface RowSpan extends Span {
  cells: Span[];
}

/** The table's rows and cells as written, in document order; undefined unless every one is closed and no table is nested. */
function tableSpans(html: string): RowSpan[] | undefined {
  if ((html.match(/<table\b/gi) ?? []).length !== 1) return undefined;
  const rows: RowSpan[] = [];
  const tags = /<(\/?)(tr|td|th)\b[^>]*>/gi;
  let row: RowSpan | undefined;
  let cell: Span | undefined;
  for (let m = tags.exec(html); m; m = tags.exec(html)) {
    const closing = m[1] === '/';
    const isRow = m[2].toLowerCase() === 'tr';
    const end = m.index + m[0].length;
    if (isRow && !closing) {
      if (row) return undefined;
      row = { start: m.index, open: end, close: -1, end: -1, cells: [] };
    } else if (isRow) {
      if (!row || cell) return undefined;
      row.close = m.index;
      row.end = end;
      rows.push(row);
      row = undefined;
    } else if (!closing) {
      if (!row || cell) return undefined;
      cell = { start: m.index, open: end, close: -1, end: -1 };
    } else {
      if (!row || !cell) return undefined;
      cell.close = m.index;
      cell.end = end;
      row.cells.push(cell);
      cell = undefined;
    }
  }
  return row || cell ? undefined : rows;
}

const ELEMENT: Record<string, string> = { bold: 'strong', italic: 'em', code: 'code', strike: 'del', underline: 'u', highlight: 'mark' };

/** A cell's text as inline HTML; undefined for content HTML cannot hold here. */
function inlineHtml(paragraph: ProseMirrorNode): string | undefined {
  let out = '';
  let open: readonly Mark[] = [];
  const tag = (mark: Mark, closing: boolean): string | undefined => {
    if (mark.type.name === 'link') return closing ? '</a>' : `<a href="${escapeHtml(String(mark.attrs.href ?? ''))}">`;
    const name = ELEMENT[mark.type.name];
    return name && (closing ? `</${name}>` : `<${name}>`);
  };
  let failed = false;
  paragraph.forEach((node) => {
    let keep = 0;
    while (keep < open.length && keep < node.marks.length && open[keep].eq(node.marks[keep])) keep++;
    for (let i = open.length - 1; i >= keep; i--) out += tag(open[i], true) ?? ((failed = true), '');
    for (let i = keep; i < node.marks.length; i++) out += tag(node.marks[i], false) ?? ((failed = true), '');
    open = node.marks;
    if (node.isText) out += escapeHtml(node.text!);
    else if (node.type.name === 'hardBreak') out += '<br>';
    else failed = true;
  });
  for (let i = open.length - 1; i >= 0; i--) out += tag(open[i], true) ?? '';
  return failed ? undefined : out;
}

/** Thrown where the table can no longer be written as a change of its own HTML. */
class NotLocal extends Error {}

const need = <T>(value: T | undefined): T => {
  if (value === undefined) throw new NotLocal();
  return value;
};

/**
 * Which opened item each item now stands for: in order, those that `same` finds
 * first; between two of them, the rest pair up one to one when as many are left
 * on both sides (edited in place), else the old ones went and the new ones came.
 */
function pairItems<T>(before: T[], after: T[], same: (was: T, now: T) => boolean): (number | undefined)[] {
  const pairs: (number | undefined)[] = after.map(() => undefined);
  const anchors: [number, number][] = [];
  let from = 0;
  after.forEach((now, i) => {
    for (let j = from; j < before.length; j++) {
      if (same(before[j], now)) {
        anchors.push([j, i]);
        from = j + 1;
        return;
      }
    }
  });
  let [lastOld, lastNew] = [-1, -1];
  for (const [j, i] of [...anchors, [before.length, after.length] as [number, number]]) {
    if (j - lastOld === i - lastNew) for (let k = 1; k < i - lastNew; k++) pairs[lastNew + k] = lastOld + k;
    if (i < after.length) pairs[i] = j;
    [lastOld, lastNew] = [j, i];
  }
  return pairs;
}

const children = (node: ProseMirrorNode): ProseMirrorNode[] => {
  const out: ProseMirrorNode[] = [];
  node.forEach((child) => out.push(child));
  return out;
};

const sameAttrs = (a: ProseMirrorNode, b: ProseMirrorNode) => a.type === b.type && JSON.stringify(a.attrs) === JSON.stringify(b.attrs);

/** White space between two places of the HTML, or '' where something else stands there. */
const spaceBetween = (html: string, from: number, to: number) => {
  const text = from >= 0 && to >= from ? html.slice(from, to) : '';
  return /^\s*$/.test(text) ? text : '';
};

/** The white space right before `at`. */
const spaceBefore = (html: string, at: number) => /\s*$/.exec(html.slice(0, at))![0];

interface Edit {
  from: number;
  to: number;
  text: string;
}

/** The table's HTML with only its changed rows and cells written; throws NotLocal where that cannot be done. */
function editTable(html: string, rows: RowSpan[], opened: ProseMirrorNode, table: ProseMirrorNode): string {
  const oldRows = children(opened);
  const newRows = children(table);
  if (rows.length !== oldRows.length || rows.some((row, r) => row.cells.length !== oldRows[r].childCount)) throw new NotLocal();
  const edits: Edit[] = [];

  // A cell as the file's other cells are written: `<p>` around its text where theirs have it.
  const paragraphs = rows.some((row) => row.cells.some((c) => /^\s*<p>[\s\S]*<\/p>\s*$/i.test(html.slice(c.open, c.close))));
  /** A cell's content; paragraphs as `<p>` where there are several, or where `wrap` asks. */
  const cellText = (cell: ProseMirrorNode, wrap: boolean): string => {
    const blocks = children(cell);
    if (blocks.length === 0 || blocks.some((block) => block.type.name !== 'paragraph')) throw new NotLocal();
    const texts = blocks.map((block) => need(inlineHtml(block)));
    return wrap || texts.length > 1 ? texts.map((text) => `<p>${text}</p>`).join('') : texts[0];
  };
  const newCell = (cell: ProseMirrorNode): string => {
    if (cell.attrs.colwidth) throw new NotLocal();
    const tag = cell.type.name === 'tableHeader' ? 'th' : 'td';
    let attrs = '';
    if (cell.attrs.align) attrs += ` align="${escapeHtml(String(cell.attrs.align))}"`;
    if (cell.attrs.colspan !== 1) attrs += ` colspan="${Number(cell.attrs.colspan)}"`;
    if (cell.attrs.rowspan !== 1) attrs += ` rowspan="${Number(cell.attrs.rowspan)}"`;
    return `<${tag}${attrs}>${cellText(cell, paragraphs)}</${tag}>`;
  };
  // The white space a row puts around and between its cells, for a row written anew.
  const layout = (row: RowSpan) => {
    const first = row.cells[0];
    const last = row.cells[row.cells.length - 1];
    return {
      lead: first ? spaceBetween(html, row.open, first.start) : '',
      between: row.cells.length > 1 ? spaceBetween(html, first.end, row.cells[1].start) : '',
      trail: last ? spaceBetween(html, last.end, row.close) : '',
    };
  };
  const newRow = (row: ProseMirrorNode, like: RowSpan): string => {
    if (row.attrs.height) throw new NotLocal();
    const { lead, between, trail } = layout(like);
    return `<tr>${lead}${children(row).map(newCell).join(between)}${trail}</tr>`;
  };

  const rowPairs = pairItems(oldRows, newRows, (was, now) => was === now || children(now).some((cell) => children(was).includes(cell)));
  if (rowPairs.every((p) => p === undefined)) throw new NotLocal();
  const keptRows = new Set(rowPairs);
  oldRows.forEach((_row, r) => {
    if (keptRows.has(r)) return;
    const span = rows[r];
    edits.push({ from: span.start - spaceBefore(html, span.start).length, to: span.end, text: '' });
  });

  newRows.forEach((row, i) => {
    const r = rowPairs[i];
    if (r === undefined) {
      // Before the next row that stays, else after the last one before it.
      const next = rowPairs.slice(i + 1).find((p) => p !== undefined);
      if (next !== undefined) {
        const at = rows[next].start - spaceBefore(html, rows[next].start).length;
        edits.push({ from: at, to: at, text: spaceBefore(html, rows[next].start) + newRow(row, rows[next]) });
      } else {
        const previous = need(rowPairs.slice(0, i).reverse().find((p) => p !== undefined));
        const at = rows[previous].end;
        edits.push({ from: at, to: at, text: spaceBefore(html, rows[previous].start) + newRow(row, rows[previous]) });
      }
      return;
    }
    const was = oldRows[r];
    if (was === row) return;
    if (!sameAttrs(was, row)) throw new NotLocal();
    editRow(html, rows[r], was, row, edits, { cellText, newCell });
  });

  // In place order; at one place, what is added goes before what is taken away after it.
  edits.sort((a, b) => a.from - b.from || a.to - a.from - (b.to - b.from));
  let out = '';
  let at = 0;
  for (const edit of edits) {
    if (edit.from < at) throw new NotLocal();
    out += html.slice(at, edit.from) + edit.text;
    at = edit.to;
  }
  return out + html.slice(at);
}

function editRow(
  html: string,
  span: RowSpan,
  was: ProseMirrorNode,
  row: ProseMirrorNode,
  edits: Edit[],
  write: { cellText(cell: ProseMirrorNode, wrap: boolean): string; newCell(cell: ProseMirrorNode): string },
): void {
  const oldCells = children(was);
  const newCells = children(row);
  const pairs = pairItems(oldCells, newCells, (a, b) => a === b);
  const kept = new Set(pairs);
  const cells = span.cells;
  oldCells.forEach((_cell, c) => {
    if (kept.has(c)) return;
    const cell = cells[c];
    // The white space that parted it from the cell before, or for a first cell from the one after.
    if (c > 0) edits.push({ from: cell.start - spaceBefore(html, cell.start).length, to: cell.end, text: '' });
    else edits.push({ from: cell.start, to: cells[1] ? cells[1].start : cell.end, text: '' });
  });
  const between = cells.length > 1 ? spaceBetween(html, cells[0].end, cells[1].start) : '';
  newCells.forEach((cell, i) => {
    const c = pairs[i];
    if (c === undefined) {
      const next = pairs.slice(i + 1).find((p) => p !== undefined);
      if (next !== undefined) edits.push({ from: cells[next].start, to: cells[next].start, text: write.newCell(cell) + between });
      else {
        const previous = pairs.slice(0, i).reverse().find((p) => p !== undefined);
        const at = previous === undefined ? span.open : cells[previous].end;
        edits.push({ from: at, to: at, text: (previous === undefined ? '' : between) + write.newCell(cell) });
      }
      return;
    }
    if (oldCells[c] === cell) return;
    if (!sameAttrs(oldCells[c], cell)) throw new NotLocal();
    // An edited cell: its content written again in its place, the white space around it kept.
    const { open, close } = cells[c];
    const [, lead, body, trail] = /^(\s*)([\s\S]*?)(\s*)$/.exec(html.slice(open, close))!;
    edits.push({ from: open, to: close, text: lead + write.cellText(cell, /^<p>[\s\S]*<\/p>$/i.test(body)) + trail });
  });
}

/**
 * A table written as HTML stays HTML: an edited cell's content is written again
 * in its place, a row or a column added or taken away is added or taken away in
 * the HTML, every other byte of the table as it stood. Where that cannot be done
 * (cells merged, block content in a cell), the table is written as clean HTML,
 * never turned into a pipe table.
 */
registerKind('html-table', {
  write(source, node) {
    const html = source.lines.join('\n');
    const rows = tableSpans(html);
    let out: string;
    try {
      out = editTable(html, need(rows), source.node, node);
    } catch (e) {
      if (!(e instanceof NotLocal)) throw e;
      const element = DOMSerializer.fromSchema(node.type.schema).serializeNode(node) as HTMLElement;
      return [{ text: storedHtml(cleanTable(element)) }];
    }
    // Each line the change left as it stood repeats its line of the original, in order.
    let from = 0;
    return out.split('\n').map((text): Line => {
      const k = source.lines.indexOf(text, from);
      if (k < 0) return { text };
      from = k + 1;
      return { text, from: k };
    });
  },
});
