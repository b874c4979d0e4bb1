import { DOMSerializer, type Mark, type Node as ProseMirrorNode } from '@tiptap/pm/model';
import type { Dialect } from './file-dialect';
import { escapeText, indentLines } from './markdown-text';
import { markdownTypes } from './nodes';
import type { BlockWriter, InlineWriter } from './nodes/markdown-type';
import { itemFirstLine } from './nodes/lists';
import { cleanTable, isLettered, LIST_TYPES, listElement, storedHtml, unwritableHere } from './nodes/writing';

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

/** Where a node's text lies in the written blocks; `separated`: a comment stands between it and the one before. */
export interface Placed {
  start: number;
  end: number;
  separated: boolean;
}

/** `nodesToMarkdown`, with where each node went (null for a node that writes nothing). */
export function nodesToMarkdownPlaced(nodes: readonly ProseMirrorNode[]): { text: string; placed: (Placed | null)[] } {
  const placed: (Placed | null)[] = [];
  const text = new MarkdownWriter({}).blocks(nodes, placed);
  return { text: text ? `${text}\n` : '\n', placed };
}

/** Whether two lists written one after the other would read as one list unless something stands between them. */
export function needsSeparator(previous: ProseMirrorNode, next: ProseMirrorNode): boolean {
  const element = listElement(next);
  return !!element && listElement(previous) === element && !isLettered(previous);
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

/** A mark's delimiters around its content (without the white space at its edges), given the text written before it. */
export interface MarkEntry {
  open(w: MarkdownWriter, mark: Mark, content: string, before: string): string;
  close(w: MarkdownWriter, mark: Mark, content: string, before: string): string;
  /** The content is written as it stands, not escaped (code). */
  raw?: boolean;
  /** The whole span is written from its plain text (a wiki link). */
  whole?: (w: MarkdownWriter, mark: Mark, text: string) => string;
}


interface Entries {
  block: Record<string, BlockWriter>;
  inline: Record<string, InlineWriter>;
  mark: Record<string, MarkEntry>;
}

let assembled: Entries | undefined;

/** The writer table, from every type's entry (nodes/); built on first use. */
function entries(): Entries {
  if (assembled) return assembled;
  const table: Entries = { block: {}, inline: {}, mark: {} };
  for (const type of markdownTypes) {
    const write = type.write;
    if ('block' in write) table.block[type.name] = write.block;
    else if ('inline' in write) table.inline[type.name] = write.inline;
    else if ('mark' in write) table.mark[type.name] = write.mark;
    else table.block[type.name] = unwritableHere;
  }
  return (assembled = table);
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

export class MarkdownWriter {
  /** Inside a heading: line breaks are written as `<br>`. */
  oneLine = false;

  constructor(readonly dialect: Dialect) {}

  /**
   * Top-level or container blocks, with a blank line between them; `placed` gets, per node,
   * where its text lies in the result (null for a node that writes nothing).
   */
  blocks(nodes: readonly ProseMirrorNode[], placed?: (Placed | null)[]): string {
    const out: string[] = [];
    let length = 0;
    const add = (text: string) => {
      const start = out.length > 0 ? length + 2 : 0;
      out.push(text);
      length = start + text.length;
      return start;
    };
    let previous: ProseMirrorNode | undefined;
    nodes.forEach((node) => {
      const text = this.block(node);
      if (text === '') {
        placed?.push(null);
        return;
      }
      const separated = previous !== undefined && needsSeparator(previous, node);
      if (separated) add('<!-- -->');
      const start = add(text);
      placed?.push({ start, end: length, separated });
      previous = node;
    });
    return out.join('\n\n');
  }

  block(node: ProseMirrorNode): string {
    const entry = entries().block[node.type.name];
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
      const [line, ...rest] = body.split('\n');
      out += (prefix + indentLines([itemFirstLine(prefix, line), ...rest].join('\n'), prefix.length)).trimEnd() + (last ? '' : this.endsLoose(item, body) ? '\n\n' : '\n');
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
      const entry = entries().mark[mark.type.name];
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
    const entry = entries().inline[node.type.name];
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
