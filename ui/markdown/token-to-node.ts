import { Mark, type Node as ProseMirrorNode, type NodeType, type Schema } from '@tiptap/pm/model';
import type { Token, Tokens } from 'marked';
import { pairInlineHtml } from './inline-html';
import { markdownTypes } from './nodes';
import type { BlockReader, InlineReader, MarkReader } from './nodes/markdown-type';
import { Unbuildable, unbuildable, withMark } from './nodes/reading';

/**
 * marked's tokens straight into the editor's nodes, one entry per token type,
 * each from the node or mark type it makes (nodes/): the nodes and marks the
 * editor's HTML parser would make of the token's HTML, without the HTML. A token
 * without an entry, or one an entry cannot build exactly, answers undefined, and
 * its block is kept as written.
 */
export function blockToNodes(schema: Schema, token: Token): ProseMirrorNode[] | undefined {
  try {
    return new Builder(schema).blocks([token]);
  } catch (error) {
    if (error instanceof Unbuildable) return undefined;
    throw error;
  }
}

/** Inline tokens the renderer writes as bare text. */
const PLAIN_TEXT = new Set(['text', 'escape', 'checkbox']);

interface Entries {
  block: Record<string, BlockReader>;
  inline: Record<string, InlineReader>;
  mark: Record<string, MarkReader>;
}

let assembled: Entries | undefined;

/** The token table, from every type's entries; built on first use (the types import this module's types). */
function entries(): Entries {
  if (assembled) return assembled;
  const table: Entries = { block: {}, inline: {}, mark: {} };
  for (const type of markdownTypes) {
    if ('by' in type.read) continue;
    for (const part of ['block', 'inline', 'mark'] as const) {
      for (const [token, entry] of Object.entries(type.read[part] ?? {})) {
        if (table[part][token]) throw new Error(`two types read the token ${token}`);
        (table[part] as Record<string, unknown>)[token] = entry;
      }
    }
  }
  return (assembled = table);
}

/** The token types read as blocks, inline and as marks: every token the lexer makes needs one. */
export function readTokens(): { block: string[]; inline: string[]; mark: string[] } {
  const e = entries();
  return { block: Object.keys(e.block), inline: Object.keys(e.inline), mark: Object.keys(e.mark) };
}

export class Builder {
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
  blocks(tokens: Token[]): ProseMirrorNode[] {
    const out: ProseMirrorNode[] = [];
    let run: InlineRun | null = null;
    const close = () => {
      if (run) out.push(this.node('paragraph', null, run.finish()));
      run = null;
    };
    tokens.forEach((token, i) => {
      if (token.type === 'text' || token.type === 'checkbox') {
        run ??= new InlineRun(this.schema);
        entries().inline[token.type](this, token, run, Mark.none, { tokens, index: i, isBreak: false, skip: false, lastKept: null, kept: null });
        return;
      }
      const entry = entries().block[token.type] ?? unbuildable();
      const made = entry(this, token);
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
    const table = entries();
    let afterBreak = false;
    const at: InlineAt = { tokens, index: 0, isBreak: false, skip: false, lastKept: null, kept: null };
    for (let i = 0; i < tokens.length; i++) {
      const token = tokens[i];
      // Tokens written as text join the text node before them; a space after a line break goes.
      const plain = PLAIN_TEXT.has(token.type) && !(token as Tokens.Generic).tokens;
      run.afterBreak = afterBreak && plain;
      const before = run.size;
      at.index = i;
      at.isBreak = token.type === 'br';
      at.kept = null;
      at.skip = false;
      const mark = table.mark[token.type];
      if (mark) {
        const children = (token as Tokens.Generic).tokens;
        if (!children) unbuildable();
        this.inline(children, run, withMark(marks, mark(this, token)));
      } else (table.inline[token.type] ?? unbuildable())(this, token, run, marks, at);
      i = at.index;
      if (at.skip) continue;
      at.lastKept = at.kept;
      afterBreak = at.isBreak || (afterBreak && plain && run.size === before);
    }
    run.afterBreak = false;
  }
}

/** Where an inline token stands among its siblings, for entries that read more than their own token. */
export interface InlineAt {
  tokens: Token[];
  /** The token's index; an entry that reads on (a tag to its closing tag) leaves it at the last token it read. */
  index: number;
  /** The entry made a line break: a space after it goes. */
  isBreak: boolean;
  /** The token stands for nothing: the tokens around it read as if it were not there. */
  skip: boolean;
  /** The kept tag just before, for telling equal neighbours apart; `kept` is the one this entry made. */
  lastKept: KeptTag | null;
  kept: KeptTag | null;
}

/**
 * The inline content of one text block as the editor's HTML parser collects it:
 * white space folded to one space, none at the start, none after a space or a
 * line break, none at the end.
 */
export class InlineRun {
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

export interface KeptTag {
  name: string;
  open: string;
  run: number;
}
