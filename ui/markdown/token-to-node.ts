import { Mark, type Node as ProseMirrorNode, type NodeType, type Schema } from '@tiptap/pm/model';
import type { Token, Tokens } from 'marked';
import type { FootnoteDefinitionToken, FootnoteReferenceToken } from './footnote-syntax';
import { isVerbatimHtml } from './html-blocks';
import { inlineHtmlKind, openTagFor, pairInlineHtml, type Neighbours } from './inline-html';
import { withoutCheckbox } from './task-box';

/**
 * marked's tokens straight into the editor's nodes, one entry per token type:
 * the nodes and marks the editor's HTML parser would make of the token's HTML,
 * without the HTML. A token without an entry, or one an entry cannot build
 * exactly, makes the whole top-level block go the HTML way (`blockToNodes`
 * answers undefined).
 */
export function blockToNodes(schema: Schema, token: Token): ProseMirrorNode[] | undefined {
  try {
    return new Builder(schema).blocks([token]);
  } catch (error) {
    if (error instanceof Unbuildable) return undefined;
    throw error;
  }
}

/** A token this module does not build; its block goes the HTML way. */
class Unbuildable extends Error {}

function unbuildable(): never {
  throw new Unbuildable();
}

type BlockEntry = (b: Builder, token: Token, at: BlockPlace) => ProseMirrorNode[];
type InlineEntry = (b: Builder, token: Token, run: InlineRun, marks: readonly Mark[]) => void;

/** Where a block token stands: the first block of a list item is read differently. */
interface BlockPlace {
  opensItem: boolean;
}

const NOT_IN_ITEM: BlockPlace = { opensItem: false };

/** Inline tokens the renderer writes as bare text. */
const PLAIN_TEXT = new Set(['text', 'escape', 'checkbox']);

const blockEntries: Record<string, BlockEntry> = {
  space: () => [],
  def: () => [],
  hr: (b) => [b.node('horizontalRule')],
  paragraph: (b, t) => [b.textblock('paragraph', null, (t as Tokens.Paragraph).tokens)],
  heading: (b, t) => [b.textblock('heading', { level: (t as Tokens.Heading).depth }, (t as Tokens.Heading).tokens)],
  code: (b, t) => [b.codeBlock(t as Tokens.Code)],
  blockquote: (b, t) => [b.container('blockquote', null, b.blocks((t as Tokens.Blockquote).tokens))],
  list: (b, t) => [b.list(t as Tokens.List)],
  table: (b, t) => [b.table(t as Tokens.Table)],
  footnoteDefinition: (b, t) => {
    const { label, tokens } = t as FootnoteDefinitionToken;
    return [b.container('footnoteDefinition', { label }, b.blocks(tokens))];
  },
  // Kept as written, shown through the sanitiser; HTML the editor reads into its own
  // nodes (tables, lists, pictures…) needs the page's parser.
  html: (b, t, at) => {
    const { text, block } = t as Tokens.HTML;
    if (!block || at.opensItem || !isVerbatimHtml(text) || text.includes('\0')) unbuildable();
    return [b.node('htmlBlock', { html: text.replace(/\n+$/, '') })];
  },
};

/** Marks made by a token around its inner tokens. */
const markEntries: Record<string, (b: Builder, token: Token) => Mark | null> = {
  strong: (b) => b.mark('bold'),
  em: (b) => b.mark('italic'),
  del: (b) => b.mark('strike'),
  highlight: (b) => b.mark('highlight'),
};

const inlineEntries: Record<string, InlineEntry> = {
  text: (b, t, run, marks) => {
    const token = t as Tokens.Text;
    if (token.tokens) b.inline(token.tokens, run, marks);
    // Text inside `<kbd>`, `<code>`… goes into the HTML as written.
    else if (token.escaped) run.text(token.text.includes('<') ? unbuildable() : decodeHtml(token.text), marks);
    else run.text(decodeText(token.text), marks);
  },
  escape: (_b, t, run, marks) => run.text((t as Tokens.Escape).text, marks),
  // A task box outside a task list stays text.
  checkbox: (_b, t, run, marks) => run.text((t as Tokens.Checkbox).raw, marks),
  codespan: (b, t, run, marks) => run.text((t as Tokens.Codespan).text, withMark(marks, b.mark('code'))),
  br: (b, _t, run, marks) => run.leaf(b.node('hardBreak'), marks),
  link: (b, t, run, marks) => {
    const token = t as Tokens.Link;
    const href = cleanUrl(token.href);
    let inner = marks;
    if (href !== null) {
      const address = token.autolink ? href : plainAttribute(href);
      if (b.linkAllowed(address)) inner = withMark(marks, b.mark('link', { href: address }));
    }
    if (token.autolink) run.text(token.text, inner);
    else b.inline(token.tokens, run, inner);
  },
  image: (b, t, run, marks) => {
    const token = t as Tokens.Image;
    const src = cleanUrl(token.href);
    const alt = pictureText(token);
    if (src === null) return run.text(alt, marks);
    const attrs = { src: attributeValue(plainAttribute(src)), alt: attributeValue(alt), title: null as unknown };
    if (token.title) attrs.title = attributeValue(plainAttribute(token.title));
    run.leaf(b.node('image', attrs), marks);
  },
  wikilink: (b, t, run, marks) => {
    const { target, label } = t as Tokens.Generic & { target: string; label?: string };
    const shown = label ?? target;
    run.text(shown, withMark(marks, b.mark('wikilink', { target: target || shown || null })));
  },
  footnoteReference: (b, t, run, marks) => run.leaf(b.node('footnoteReference', { label: (t as FootnoteReferenceToken).label }), marks),
};

class Builder {
  constructor(readonly schema: Schema) {}

  type(name: string): NodeType {
    return this.schema.nodes[name] ?? unbuildable();
  }

  node(name: string, attrs: Record<string, unknown> | null = null, content?: ProseMirrorNode[]): ProseMirrorNode {
    return this.type(name).create(attrs, content);
  }

  mark(name: string, attrs: Record<string, unknown> | null = null): Mark {
    return (this.schema.marks[name] ?? unbuildable()).create(attrs);
  }

  /** The link mark's own rule: an address it refuses leaves the text unlinked. */
  linkAllowed(href: string): boolean {
    const rule = this.schema.marks.link?.spec.parseDOM?.find((r) => 'tag' in r && r.tag === 'a[href]');
    const getAttrs = (rule?.getAttrs as ((element: HTMLElement) => unknown) | undefined) ?? unbuildable();
    // It reads the address alone.
    return getAttrs({ getAttribute: (name: string) => (name === 'href' ? href : null) } as unknown as HTMLElement) !== false;
  }

  /** A node whose required content the parser would add (an empty quote gets its paragraph). */
  container(name: string, attrs: Record<string, unknown> | null, content: ProseMirrorNode[]): ProseMirrorNode {
    return this.type(name).createAndFill(attrs, content) ?? unbuildable();
  }

  /**
   * Block tokens in a container. Text tokens side by side (a tight item's text and
   * a task box before it) are one paragraph, as the parser makes of loose inline content.
   */
  blocks(tokens: Token[], opensItem = false): ProseMirrorNode[] {
    const out: ProseMirrorNode[] = [];
    let run: InlineRun | null = null;
    const close = () => {
      if (run) out.push(this.node('paragraph', null, run.finish()));
      run = null;
    };
    tokens.forEach((token, i) => {
      if (token.type === 'text' || token.type === 'checkbox') {
        run ??= new InlineRun(this.schema);
        inlineEntries[token.type](this, token, run, Mark.none);
        return;
      }
      const entry = blockEntries[token.type] ?? unbuildable();
      const made = entry(this, token, opensItem && firstContent(tokens) === i ? { opensItem: true } : NOT_IN_ITEM);
      // Blocks that write nothing (blank lines, definitions) leave the text around them one.
      if (made.length > 0) close();
      out.push(...made);
    });
    close();
    return out;
  }

  textblock(name: string, attrs: Record<string, unknown> | null, tokens: Token[]): ProseMirrorNode {
    const run = new InlineRun(this.schema);
    this.inline(tokens, run, Mark.none);
    return this.node(name, attrs, run.finish());
  }

  /** Inline tokens, side by side in one element, into the run. */
  inline(tokens: Token[], run: InlineRun, marks: readonly Mark[]): void {
    if (tokens.some((t) => t.raw.includes('<'))) pairInlineHtml(tokens);
    let afterBreak = false;
    /** The kept tag just before, for telling equal neighbours apart. */
    let lastKept: KeptTag | null = null;
    for (let i = 0; i < tokens.length; i++) {
      const token = tokens[i];
      // Tokens written as text join the text node before them; a space after a line break goes.
      const plain = PLAIN_TEXT.has(token.type) && !(token as Tokens.Generic).tokens;
      run.afterBreak = afterBreak && plain;
      const before = run.size;
      let isBreak = token.type === 'br';
      let kept: KeptTag | null = null;
      const mark = markEntries[token.type];
      if (token.type === 'html') {
        const html = inlineHtmlKind((token as Tokens.HTML).text, token as Neighbours);
        if (html.kind === 'nothing') continue;
        if (html.kind === 'token') run.leaf(this.node('htmlToken', { html: html.html }), marks);
        else if (html.kind === 'break') {
          run.leaf(this.node('hardBreak', { html: openTagFor('br', html.html, true) }), marks);
          isBreak = true;
        } else if (html.kind === 'open') {
          const close = closingTag(tokens, i, html.name);
          const open = openTagFor(html.name, (token as Tokens.HTML).text) ?? unbuildable();
          // Equal tags side by side alternate, or the editor would join them into one.
          const parity: number = lastKept && lastKept.name === html.name && lastKept.open === open ? lastKept.run ^ 1 : 0;
          kept = { name: html.name, open, run: parity };
          this.inline(tokens.slice(i + 1, close), run, withMark(marks, this.mark('inlineHtml', { tag: html.name, open, run: parity })));
          i = close;
        } else unbuildable();
      } else if (mark) {
        const children = (token as Tokens.Generic).tokens;
        if (!children) unbuildable();
        this.inline(children, run, withMark(marks, mark(this, token)));
      } else (inlineEntries[token.type] ?? unbuildable())(this, token, run, marks);
      lastKept = kept;
      afterBreak = isBreak || (afterBreak && plain && run.size === before);
    }
    run.afterBreak = false;
  }

  codeBlock(token: Tokens.Code): ProseMirrorNode {
    if (token.escaped || token.text.includes('\0')) unbuildable();
    let text = token.text;
    // As the page's renderer writes it: the line break before the closing fence is not code.
    if (token.codeBlockStyle === 'indented') text = text.replace(/\n+$/, '');
    else if (text.endsWith('\n')) text = text.slice(0, -1);
    const language = (token.lang || '').trim().match(/^\S*/)?.[0] || null;
    return this.node('codeBlock', { language }, text ? [this.schema.text(text)] : undefined);
  }

  list(token: Tokens.List): ProseMirrorNode {
    const items = token.items;
    // An item's first block must be its paragraph: the parser moves any other out of the list.
    for (const item of items) {
      const first = item.tokens[firstContent(item.tokens)];
      if (first && first.type !== 'text' && first.type !== 'paragraph') unbuildable();
    }
    if (!token.ordered && items.length > 0 && items.every((item) => item.task)) {
      return this.container(
        'taskList',
        null,
        items.map((item) => this.container('taskItem', { checked: !!item.checked }, this.blocks(withoutCheckbox(item), true))),
      );
    }
    const listItems = items.map((item) => this.container('listItem', null, this.blocks(item.tokens, true)));
    if (!token.ordered) return this.container('bulletList', null, listItems);
    const start = parseInt(String(token.start), 10);
    return this.container('orderedList', { start: Number.isNaN(start) ? 1 : start, type: null }, listItems);
  }

  table(token: Tokens.Table): ProseMirrorNode {
    const row = (cells: Tokens.TableCell[], cellType: string) =>
      this.container(
        'tableRow',
        null,
        cells.map((cell) => this.container(cellType, { align: cell.align ?? null }, [this.textblock('paragraph', null, cell.tokens)])),
      );
    return this.container('table', null, [row(token.header, 'tableHeader'), ...token.rows.map((cells) => row(cells, 'tableCell'))]);
  }
}

/**
 * The inline content of one text block as the editor's HTML parser collects it:
 * white space folded to one space, none at the start, none after a space or a
 * line break, none at the end.
 */
class InlineRun {
  private nodes: ProseMirrorNode[] = [];
  /** The element before the next text is a line break: the parser drops a space after one. */
  afterBreak = false;

  constructor(private schema: Schema) {}

  get size(): number {
    return this.nodes.length;
  }

  text(value: string, marks: readonly Mark[]): void {
    if (value.includes('\0')) unbuildable();
    value = value.replace(/[ \t\r\n\f]+/g, ' ');
    if (value.startsWith(' ')) {
      const before = this.nodes[this.nodes.length - 1];
      if (!before || this.afterBreak || (before.isText && /[ \t\r\n\f]$/.test(before.text!))) value = value.slice(1);
    }
    if (!value) return;
    this.nodes.push(this.schema.text(value, marks));
  }

  leaf(node: ProseMirrorNode, marks: readonly Mark[]): void {
    this.nodes.push(node.mark(marks));
  }

  finish(): ProseMirrorNode[] {
    const last = this.nodes[this.nodes.length - 1];
    const m = last?.isText ? /[ \t\r\n\f]+$/.exec(last.text!) : null;
    if (m) {
      if (m[0].length === last.text!.length) this.nodes.pop();
      else this.nodes[this.nodes.length - 1] = last.type.schema.text(last.text!.slice(0, -m[0].length), last.marks);
    }
    return this.nodes;
  }
}

/** The marks with one more inside them, as the parser adds an element's mark. */
function withMark(marks: readonly Mark[], mark: Mark | null): readonly Mark[] {
  return mark ? mark.addToSet(marks) : marks;
}

interface KeptTag {
  name: string;
  open: string;
  run: number;
}

/** Where the kept tag opened at `from` closes among its siblings; nested or unclosed, it needs the page's parser. */
function closingTag(tokens: Token[], from: number, name: string): number {
  for (let j = from + 1; j < tokens.length; j++) {
    const t = tokens[j];
    if (t.type !== 'html') continue;
    const html = inlineHtmlKind((t as Tokens.HTML).text, t as Neighbours);
    if ((html.kind === 'open' || html.kind === 'close') && html.name === name) return html.kind === 'close' ? j : unbuildable();
  }
  return unbuildable();
}

/** The first token that is not a task box. */
function firstContent(tokens: Token[]): number {
  return tokens.findIndex((t) => t.type !== 'checkbox');
}

/** marked's address clean-up: percent-encoded, or null when it cannot be. */
function cleanUrl(href: string): string | null {
  try {
    return encodeURI(href).replace(/%25/g, '%');
  } catch {
    return null;
  }
}

const CHARACTER_REFERENCE = /&(?:#\d{1,7}|#[Xx][a-fA-F0-9]{1,6}|\w+);/;

/** An attribute value that holds no character reference: the parser reads it back unchanged. */
function plainAttribute(value: string): string {
  if (CHARACTER_REFERENCE.test(value) || value.includes('\0')) unbuildable();
  return value;
}

/**
 * An attribute value as the editor's attribute rules read it when they have no
 * reading of their own: numbers and true/false become values of those types.
 */
function attributeValue(value: string): unknown {
  if (/^[+-]?(?:\d*\.)?\d+$/.test(value)) return Number(value);
  if (value === 'true') return true;
  if (value === 'false') return false;
  return value;
}

/** A picture's text as its alt attribute holds it. */
function pictureText(token: Tokens.Image): string {
  const text = token.tokens ? plainText(token.tokens) : token.text;
  return plainAttribute(text);
}

function plainText(tokens: Token[]): string {
  let out = '';
  for (const t of tokens) {
    if (t.type === 'br') out += '\n';
    else if (t.type === 'text' || t.type === 'escape' || t.type === 'codespan') {
      if ((t as Tokens.Text).escaped) unbuildable();
      out += t.text;
    } else if (['strong', 'em', 'del', 'link', 'image'].includes(t.type) && 'tokens' in t && t.tokens) out += plainText(t.tokens);
    else unbuildable();
  }
  if (out.includes('&')) unbuildable();
  return out;
}

let decoder: HTMLElement | null = null;

/**
 * Text with its character references read as the page's parser reads them in
 * marked's HTML (`&copy;`, and `&copyx;` too, as HTML does).
 */
function decodeText(text: string): string {
  if (!text.includes('&') || !CHARACTER_REFERENCE.test(text)) return text;
  return decodeHtml(
    text
      .replace(/&(?!(?:#\d{1,7}|#[Xx][a-fA-F0-9]{1,6}|\w+);)/g, '&amp;')
      .replace(/</g, '&lt;')
      .replace(/>/g, '&gt;'),
  );
}

/** The text of HTML that holds no tags. */
function decodeHtml(html: string): string {
  if (!html.includes('&')) return html;
  decoder ??= document.implementation.createHTMLDocument('').createElement('div');
  decoder.innerHTML = html;
  return decoder.textContent ?? '';
}
