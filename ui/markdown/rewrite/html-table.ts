import type { Mark, Node as ProseMirrorNode } from '@tiptap/pm/model';
import { escapeHtml } from '../escape-html';
import { registerKind } from './block';

/** Where each cell's content lies in a table's HTML, in document order; undefined unless each is closed. */
function cellSpans(html: string): [number, number][] | undefined {
  if ((html.match(/<table\b/gi) ?? []).length !== 1) return undefined;
  const spans: [number, number][] = [];
  const tags = /<(\/?)(td|th)\b[^>]*>/gi;
  let open: number | undefined;
  for (let m = tags.exec(html); m; m = tags.exec(html)) {
    if (!m[1]) {
      if (open !== undefined) return undefined;
      open = m.index + m[0].length;
    } else {
      if (open === undefined) return undefined;
      spans.push([open, m.index]);
      open = undefined;
    }
  }
  return open === undefined ? spans : undefined;
}

function cells(table: ProseMirrorNode): ProseMirrorNode[] {
  const out: ProseMirrorNode[] = [];
  table.forEach((row) => row.forEach((cell) => out.push(cell)));
  return out;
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

/**
 * A table written as HTML stays HTML: an edited cell's content is written again
 * in its place, every other byte of the table as it stood. Rows or columns
 * added or taken away leave it to the converter.
 */
registerKind('html-table', {
  write(source, node) {
    const html = source.lines.join('\n');
    const spans = cellSpans(html);
    const before = cells(source.node);
    const after = cells(node);
    if (!spans || spans.length !== before.length || after.length !== before.length) return undefined;
    if (node.childCount !== source.node.childCount) return undefined;
    for (let r = 0; r < node.childCount; r++) if (node.child(r).childCount !== source.node.child(r).childCount) return undefined;
    let out = '';
    let at = 0;
    for (let i = 0; i < spans.length; i++) {
      if (after[i] === before[i]) continue;
      const cell = after[i];
      if (cell.type !== before[i].type || cell.childCount !== 1 || cell.child(0).type.name !== 'paragraph') return undefined;
      const text = inlineHtml(cell.child(0));
      if (text === undefined) return undefined;
      const [from, to] = spans[i];
      const inner = html.slice(from, to);
      const [, lead, body, trail] = /^(\s*)([\s\S]*?)(\s*)$/.exec(inner)!;
      const paragraph = /^<p>[\s\S]*<\/p>$/i.test(body);
      out += html.slice(at, from) + lead + (paragraph ? `<p>${text}</p>` : text) + trail;
      at = to;
    }
    out += html.slice(at);
    const original = new Set(source.lines);
    return out.split('\n').map((text, i) => (original.has(text) && source.lines[i] === text ? { text, from: i } : { text }));
  },
});
