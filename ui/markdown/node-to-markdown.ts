import { DOMSerializer, type Mark, type Node as ProseMirrorNode } from '@tiptap/pm/model';
import { escapeHtml } from './escape-html';
import type { Dialect } from './file-dialect';
import { cleanTable, storedHtml } from './html-to-markdown';
import { embedHtml, escapeDestination, escapeText, fenceFor, indentLines, pictureMarkdown } from './markdown-text';
import { cellText, pipeTable, type Alignment } from './pipe-table';

/**
 * Editor nodes straight to Markdown, one entry per node type and one per mark
 * type. Strict: a node or mark without an entry is an error, never silent text.
 * Writes the file's forms where a `Dialect` gives them, the defaults elsewhere:
 * `-   ` bullets and `1.  ` items in loose lists, backtick fences, ATX headings,
 * `*em*`, `**strong**`, two spaces before a line break.
 */
export function nodesToMarkdown(nodes: readonly ProseMirrorNode[], dialect: Dialect = {}): string {
  const text = new MarkdownWriter(dialect).blocks(nodes);
  return text ? `${text}\n` : '\n';
}

/**
 * The inline content of one text block (a paragraph, a heading) as one Markdown
 * line or several; `atLineStart` false writes it as the rest of a line.
 */
export function inlineToMarkdown(block: ProseMirrorNode, dialect: Dialect = {}, atLineStart = true): string {
  return new MarkdownWriter(dialect).inline(block, false, atLineStart);
}

/** A node or mark type the writer has no entry for. */
export class UnwritableError extends Error {}

type BlockEntry = (w: MarkdownWriter, node: ProseMirrorNode) => string;

/** A mark's delimiters around its content (without the white space at its edges), given the text written before it. */
interface MarkEntry {
  open(w: MarkdownWriter, mark: Mark, content: string, before: string): string;
  close(w: MarkdownWriter, mark: Mark, content: string, before: string): string;
  /** The content is written as it stands, not escaped (code). */
  raw?: boolean;
  /** The whole span is written from its plain text (a wiki link). */
  whole?: (w: MarkdownWriter, mark: Mark, text: string) => string;
}

const LIST_TYPES = new Set(['bulletList', 'orderedList', 'taskList']);
const ALERT = /^\\\[!(NOTE|TIP|IMPORTANT|WARNING|CAUTION)\\\](?:[ \t]*\n|[ \t]+|$)/i;

/** Lists written as the same HTML element: two of them in a row would read back as one list. */
function listElement(node: ProseMirrorNode): string | undefined {
  if (!LIST_TYPES.has(node.type.name)) return undefined;
  return node.type.name === 'orderedList' ? 'ol' : 'ul';
}

function isLettered(node: ProseMirrorNode): boolean {
  return node.type.name === 'orderedList' && (node.attrs.type === 'a' || node.attrs.type === 'A');
}

export const blockEntries: Record<string, BlockEntry> = {
  paragraph: (w, node) => w.inline(node),
  heading: (w, node) => {
    const level = node.attrs.level as number;
    // A heading is one line: its line breaks are written as `<br>`; a last run of "#" is not a closing sequence.
    const text = w.inline(node, true).replace(/(^|[ \t])(#+)([ \t]*)$/, '$1\\$2$3');
    if (w.dialect.setext && level <= 2 && text.trim() !== '') {
      return `${text}\n${(level === 1 ? '=' : '-').repeat(Math.max(3, text.length))}`;
    }
    return `${'#'.repeat(level)} ${text}`.trimEnd();
  },
  blockquote: (w, node) => {
    const body = w.children(node).replace(ALERT, (_m, kind) => `[!${kind}]\n`).replace(/\n+$/, '');
    return body.replace(/^/gm, '> ').replace(/^> $/gm, '>');
  },
  bulletList: (w, node) => w.list(node),
  orderedList: (w, node) => (isLettered(node) ? w.html(node) : w.list(node)),
  taskList: (w, node) => w.list(node),
  // Written by their list.
  listItem: unwritableHere,
  taskItem: unwritableHere,
  codeBlock: (w, node) => {
    const text = node.textContent;
    const fence = fenceFor(text, w.dialect.fence);
    return `${fence}${(node.attrs.language as string | null) ?? ''}\n${text ? `${text}\n` : ''}${fence}`;
  },
  horizontalRule: () => '---',
  htmlBlock: (_w, node) => node.attrs.html as string,
  iframe: (_w, node) => embedHtml(String(node.attrs.src ?? ''), attrText(node.attrs.width), attrText(node.attrs.height)),
  footnoteDefinition: (w, node) => `[^${node.attrs.label}]: ${indentLines(w.children(node), 4)}`,
  table: (w, node) => {
    const rows = w.pipeRows(node);
    return rows ? pipeTable(rows.cells, rows.align).join('\n') : w.html(node);
  },
  // Written by their table.
  tableRow: unwritableHere,
  tableHeader: unwritableHere,
  tableCell: unwritableHere,
};

/** An attribute as text; null when unset. */
function attrText(value: unknown): string | null {
  return value == null ? null : String(value);
}

function unwritableHere(_w: MarkdownWriter, node: ProseMirrorNode): never {
  throw new UnwritableError(`a ${node.type.name} is written by its parent`);
}

/** Inline leaves; text is the writer's own. */
export const inlineEntries: Record<string, (w: MarkdownWriter, node: ProseMirrorNode, next: ProseMirrorNode | undefined) => string> = {
  image: (_w, node) =>
    pictureMarkdown({
      src: String(node.attrs.src ?? ''),
      alt: String(node.attrs.alt ?? ''),
      title: attrText(node.attrs.title),
      width: attrText(node.attrs.width),
    }),
  hardBreak: (w, node, next) => {
    const written = node.attrs.html as string | null;
    // The spaces written after it, unless nothing follows it any more.
    if (written) return next ? written : written.trimEnd();
    if (w.oneLine) return '<br>';
    return next ? `${w.dialect.hardBreak ?? '  '}\n` : '';
  },
  footnoteReference: (_w, node) => `[^${node.attrs.label}]`,
  htmlToken: (_w, node) => node.attrs.html as string,
};

export const markEntries: Record<string, MarkEntry> = {
  bold: { open: (w) => w.dialect.strong ?? '**', close: (w) => w.dialect.strong ?? '**' },
  italic: { open: (w) => w.dialect.em ?? '*', close: (w) => w.dialect.em ?? '*' },
  strike: { open: () => '~~', close: () => '~~' },
  underline: { open: () => '<u>', close: () => '</u>' },
  // The "==" form cannot hold "=" or a line break, nor follow a "=".
  highlight: {
    open: (_w, _m, content, before) => (/[=\n]/.test(content) || before.endsWith('=') ? '<mark>' : '=='),
    close: (_w, _m, content, before) => (/[=\n]/.test(content) || before.endsWith('=') ? '</mark>' : '=='),
  },
  inlineHtml: { open: (_w, mark) => mark.attrs.open as string, close: (_w, mark) => `</${mark.attrs.tag}>` },
  link: {
    open: () => '[',
    close: (_w, mark) => `](${escapeDestination(String(mark.attrs.href ?? ''))})`,
  },
  code: {
    raw: true,
    open: (_w, _m, content) => codeDelimiter(content) + codePadding(content),
    close: (_w, _m, content) => codePadding(content) + codeDelimiter(content),
  },
  wikilink: {
    open: () => '',
    close: () => '',
    whole: (_w, mark, shownText) => {
      const target = (mark.attrs.target as string | null) || shownText;
      // A target the bracket form cannot hold is written as the element itself.
      if (/[[\]\n]/.test(target) || !target.trim()) {
        const t = escapeHtml(target).replace(/\n/g, '&#10;');
        return `<a class="wikilink" data-target="${t}" href="#">${t}</a>`;
      }
      // Shown text other than the target is written after a bar, when both forms can hold it.
      const shown = shownText.replace(/\s+/g, ' ').trim();
      if (shown && shown !== target && !/[[\]|\n]/.test(shown) && !target.includes('|')) return `[[${target}|${shown}]]`;
      return `[[${target}]]`;
    },
  },
};

function codeDelimiter(content: string): string {
  const runs: string[] = content.match(/`+/g) ?? [];
  let delimiter = '`';
  while (runs.includes(delimiter)) delimiter += '`';
  return delimiter;
}

function codePadding(content: string): string {
  return /^`|^ .*?[^ ].* $|`$/.test(content) ? ' ' : '';
}

/** One inline node after white space is folded as the reader folds it. */
interface Item {
  node: ProseMirrorNode;
  text?: string;
  /** Spaces written before a written `<br>`. */
  spacesBefore?: string;
  /** The inline node after it in the block, whatever its marks. */
  next?: ProseMirrorNode;
}

interface WriteState {
  out: string;
  /** Where a line begins: what would start a block there is escaped. */
  lineStart: boolean;
  /** The text before ends in a "!" of its own. */
  bang: boolean;
}

/** A run of inline items under one mark, as the HTML element it would be. */
interface Span {
  mark: Mark | null;
  children: (Span | Item)[];
}

class MarkdownWriter {
  /** Inside a heading: line breaks are written as `<br>`. */
  oneLine = false;

  constructor(readonly dialect: Dialect) {}

  /** Top-level or container blocks, with a blank line between them. */
  blocks(nodes: readonly ProseMirrorNode[]): string {
    const out: string[] = [];
    let previous: ProseMirrorNode | undefined;
    nodes.forEach((node) => {
      const text = this.block(node);
      if (text === '') return;
      const element = listElement(node);
      if (previous && element && listElement(previous) === element && !isLettered(previous)) out.push('<!-- -->');
      out.push(text);
      previous = node;
    });
    return out.join('\n\n');
  }

  block(node: ProseMirrorNode): string {
    const entry = blockEntries[node.type.name];
    if (!entry) throw new UnwritableError(`no Markdown for the node ${node.type.name}`);
    return entry(this, node);
  }

  children(node: ProseMirrorNode): string {
    const nodes: ProseMirrorNode[] = [];
    node.forEach((child) => nodes.push(child));
    return this.blocks(nodes);
  }

  list(node: ProseMirrorNode): string {
    let out = '';
    const start = (node.attrs.start as number | undefined) ?? 1;
    node.forEach((item, _offset, index) => {
      const last = index === node.childCount - 1;
      if (item.type.name === 'taskItem') {
        // Continuation lines two columns in, under the item's text; task lists are always tight.
        const prefix = item.attrs.checked ? '- [x] ' : '- [ ] ';
        out += (prefix + indentLines(this.children(item), 2)).trimEnd() + (last ? '' : '\n');
        return;
      }
      if (item.type.name !== 'listItem') throw new UnwritableError(`no Markdown for the node ${item.type.name} in a list`);
      const prefix = node.type.name === 'orderedList' ? `${start + index}${this.dialect.ordered ?? '.  '}` : (this.dialect.bullet ?? '-   ');
      const body = this.children(item);
      out += (prefix + indentLines(body, prefix.length)).trimEnd() + (last ? '' : this.endsLoose(item, body) ? '\n\n' : '\n');
    });
    return out;
  }

  /**
   * Whether a blank line follows the item: unless the list is tight and the item
   * one block, or the item ends in a nested list whose own last item has none.
   */
  private endsLoose(item: ProseMirrorNode, body = this.children(item)): boolean {
    if (this.dialect.tight && !body.includes('\n\n')) return false;
    const last = item.lastChild;
    if (!last || !LIST_TYPES.has(last.type.name) || isLettered(last)) return true;
    return last.type.name !== 'taskList' && last.lastChild !== null && this.endsLoose(last.lastChild);
  }

  /** The node as clean HTML on one line (a table a pipe table cannot hold, a lettered list). */
  html(node: ProseMirrorNode): string {
    const element = DOMSerializer.fromSchema(node.type.schema).serializeNode(node) as HTMLElement;
    return storedHtml(node.type.name === 'table' ? cleanTable(element) : element);
  }

  /**
   * The table's cells, or undefined when a pipe table cannot hold it: no header
   * row, merged cells, set widths or heights, or block content in a cell.
   */
  pipeRows(table: ProseMirrorNode): { cells: string[][]; align: Alignment[] } | undefined {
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
        out.push(cellText(cell.childCount === 0 ? '' : this.inline(cell.child(0))));
        if (r === 0) align.push((cell.attrs.align as Alignment) ?? null);
      }
      cells.push(out);
    }
    if (cells.length === 0 || align.length === 0 || cells.some((row) => row.length !== align.length)) return undefined;
    return { cells, align: align.map((a) => (a === 'left' || a === 'center' || a === 'right' ? a : null)) };
  }

  /** A text block's content; `oneLine` writes its line breaks as `<br>`. */
  inline(block: ProseMirrorNode, oneLine = false, atLineStart = true): string {
    const items = foldWhiteSpace(block);
    const root: Span = { mark: null, children: [] };
    // Marks open and close as the editor's HTML nests them: the common outer marks stay open.
    const stack: Span[] = [root];
    for (const item of items) {
      const marks = item.node.marks;
      let keep = 0;
      while (keep < stack.length - 1 && keep < marks.length && marks[keep].eq(stack[keep + 1].mark!)) keep++;
      stack.length = keep + 1;
      for (let m = keep; m < marks.length; m++) {
        const span: Span = { mark: marks[m], children: [] };
        stack[stack.length - 1].children.push(span);
        stack.push(span);
      }
      stack[stack.length - 1].children.push(item);
    }
    const was = this.oneLine;
    this.oneLine = oneLine;
    try {
      const state: WriteState = { out: '', lineStart: atLineStart, bang: false };
      this.span(root, state, false);
      return state.out.replace(/^[ \t]+|[ \t]+$/g, '');
    } finally {
      this.oneLine = was;
    }
  }

  private span(span: Span, state: WriteState, raw: boolean): void {
    span.children.forEach((child) => {
      if ('node' in child) {
        this.item(child, state, raw);
        return;
      }
      const mark = child.mark!;
      const entry = markEntries[mark.type.name];
      if (!entry) throw new UnwritableError(`no Markdown for the mark ${mark.type.name}`);
      if (entry.whole) {
        state.out += entry.whole(this, mark, plainText(child));
        state.lineStart = false;
        return;
      }
      const inner: WriteState = { out: '', lineStart: state.lineStart, bang: state.bang };
      this.span(child, inner, raw || !!entry.raw);
      let content = inner.out;
      if (entry.raw) content = content.replace(/\r?\n|\r/g, ' ');
      // White space at the edges, and a line break at the end, go outside the delimiters;
      // a span of nothing but white space has none.
      const lead = /^[^\S\n]*/.exec(content)![0];
      const trail = content.length > lead.length ? /(?:\\?\n|[^\S\n])*$/.exec(content)![0] : '';
      if (!content.trim()) {
        state.out += content;
        state.lineStart = content.endsWith('\n');
        return;
      }
      // A "!" right before a link would make a picture of it.
      if (mark.type.name === 'link' && !lead && state.out.endsWith('!') && state.bang) state.out = `${state.out.slice(0, -1)}\\!`;
      const core = content.slice(lead.length, content.length - trail.length);
      const before = state.out + lead;
      state.out += lead + entry.open(this, mark, core, before) + core + entry.close(this, mark, core, before) + trail;
      state.lineStart = trail.endsWith('\n');
      state.bang = false;
    });
  }

  private item(item: Item, state: WriteState, raw: boolean): void {
    const node = item.node;
    if (node.isText) {
      const text = item.text!;
      state.out += raw ? text : escapeText(text, state.lineStart);
      state.lineStart = false;
      state.bang = !raw && text.endsWith('!');
      return;
    }
    const entry = inlineEntries[node.type.name];
    if (!entry) throw new UnwritableError(`no Markdown for the node ${node.type.name}`);
    const written = entry(this, node, item.next);
    state.out += (item.spacesBefore ?? '') + written;
    state.lineStart = written.endsWith('\n');
    state.bang = false;
  }
}

function plainText(span: Span): string {
  return span.children.map((child) => ('node' in child ? (child.text ?? child.node.textContent) : plainText(child))).join('');
}

/**
 * The block's inline nodes with white space folded as the reader folds it:
 * runs to one space, none at the start, after a space or after a line break,
 * none at the end or before a line break. Spaces written before a `<br>` are kept.
 */
function foldWhiteSpace(block: ProseMirrorNode): Item[] {
  const items: Item[] = [];
  /** The last item holding text (a token or a reference holds its own); null at the start and after a line break or a picture. */
  let prev: Item | null = null;
  /** The item before is a picture: a space after it stays. */
  let keepLeading = false;
  const trimPrev = () => {
    if (prev?.text !== undefined) prev.text = prev.text.replace(/ $/, '');
  };
  block.forEach((node) => {
    if (node.isText) {
      let text = node.text!.replace(/[ \r\n\t]+/g, ' ');
      if ((!prev || (prev.text ?? '').endsWith(' ')) && !keepLeading && text.startsWith(' ')) text = text.slice(1);
      if (!text) return;
      const item: Item = { node, text };
      items.push(item);
      prev = item;
      keepLeading = false;
      return;
    }
    const item: Item = { node };
    items.push(item);
    if (node.type.name === 'hardBreak') {
      const last = items[items.length - 2];
      const spaces = node.attrs.html && last?.node.isText ? /[ \t]+$/.exec(last.node.text!) : null;
      if (spaces && spaces.index > 0 && last.text !== undefined) {
        last.text = last.text.replace(/ $/, '');
        item.spacesBefore = spaces[0];
      }
      trimPrev();
      prev = null;
      keepLeading = false;
    } else if (node.type.name === 'image') {
      prev = null;
      keepLeading = true;
    } else {
      prev = item;
      keepLeading = false;
    }
  });
  trimPrev();
  const kept = items.filter((item) => item.text !== '');
  kept.forEach((item, i) => (item.next = kept[i + 1]?.node));
  return kept;
}
