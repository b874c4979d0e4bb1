import type { Node as ProseMirrorNode } from '@tiptap/pm/model';
import { Lexer, type Token } from 'marked';
import { markdownLexer } from '../lexer';

/**
 * One line of a rewritten block. `from` is the index of the line of the original
 * block's text it repeats unchanged, so an enclosing block can write that line
 * back exactly as it stood (with its own marker or quote prefix).
 */
export interface Line {
  text: string;
  from?: number;
}

/** A part of the opened file: the editor node it became, its token and its lines. */
export interface Source {
  node: ProseMirrorNode;
  token: Token;
  lines: string[];
}

export type Links = Record<string, { href: string | null; title?: string | null }>;

export interface Context {
  /** The node in the converter's own form, no final line break. */
  fresh(node: ProseMirrorNode): string;
  /** The file's link definitions, so references in a rewritten block read alike. */
  links: Links;
}

/**
 * How one kind of block is written again after an edit inside it. `write` gets
 * the block as it was opened and the node it is now (same node type) and
 * returns its lines, or undefined to leave the block to the converter.
 */
export interface Kind {
  write(source: Source, node: ProseMirrorNode, context: Context): Line[] | undefined;
}

const kinds = new Map<string, Kind>();
/** The kind of each node type, as its type names it (nodes/). */
const kindOfType = new Map<string, Kind>();

export function registerKind(name: string, kind: Kind): void {
  kinds.set(name, kind);
}

export function kindNamed(name: string): Kind | undefined {
  return kinds.get(name);
}

/** Node types by the kind that writes them again. */
export function useKinds(types: Iterable<[string, string]>): void {
  for (const [type, name] of types) {
    const kind = kinds.get(name);
    if (!kind) throw new Error(`no rewrite kind ${name} for ${type}`);
    kindOfType.set(type, kind);
  }
}

/**
 * The node's text: the original lines when it is the node that was opened, the
 * block's own kind writing it when it was edited, the converter when it is new.
 */
export function writeBlock(source: Source | undefined, node: ProseMirrorNode, context: Context): Line[] {
  if (source && source.node === node) return source.lines.map((text, from) => ({ text, from }));
  if (source && source.node.type === node.type) {
    const written = kindOfType.get(node.type.name)?.write(source, node, context);
    if (written) return written;
  }
  return freshLines(node, context);
}

export function freshLines(node: ProseMirrorNode, context: Context): Line[] {
  return context.fresh(node).split('\n').map((text) => ({ text }));
}

/** A child of a container block: its source, and its lines within the container's inner lines. */
export interface Child {
  source: Source;
  start: number;
  end: number;
}

export interface ChildrenOptions {
  /** Lines between two children that were not neighbours in the file. */
  gap: string[];
  /** Writes a child that is not the opened one; `child` is the opened child it replaces, if any. */
  write(node: ProseMirrorNode, child: Child | undefined, previous: ProseMirrorNode | undefined): Line[];
}

/**
 * The lines of a container's inner text after an edit: children still in the
 * document keep their lines and the lines between them; an edited child is
 * written by its kind; a new child by `options.write`. Children that moved
 * are written anew rather than reordering the file's lines.
 */
export function writeChildren(children: Child[], parent: ProseMirrorNode | readonly ProseMirrorNode[], inner: string[], options: ChildrenOptions): Line[] {
  const nodes = childNodes(parent);
  const pairs = pairChildren(children.map((c) => c.source.node), nodes);

  const out: Line[] = [];
  const verbatim = (from: number, to: number) => {
    for (let i = from; i < to; i++) out.push({ text: inner[i], from: i });
  };
  const firstStart = children[0]?.start ?? inner.length;
  if (pairs[0]?.index === 0) verbatim(0, firstStart);

  let before: number | undefined;
  nodes.forEach((node, i) => {
    const pair = pairs[i];
    if (i > 0) {
      if (pair && before !== undefined && pair.index === before + 1) verbatim(children[before].end, children[pair.index].start);
      else out.push(...options.gap.map((text) => ({ text })));
    }
    if (pair?.same) {
      const child = children[pair.index];
      verbatim(child.start, child.end);
    } else {
      const child = pair ? children[pair.index] : undefined;
      const lines = options.write(node, child, nodes[i - 1]);
      out.push(...lines.map((line) => (child && line.from !== undefined ? { text: line.text, from: line.from + child.start } : { text: line.text })));
    }
    before = pair?.index;
  });
  const last = children[children.length - 1];
  if (last && before === children.length - 1) verbatim(last.end, inner.length);
  return out;
}

/**
 * For each node, the opened child it stands for: the very same node (kept only
 * while the file's order rises), or an edited one of the same type in the same
 * stretch between two kept children.
 */
export function pairChildren(opened: readonly ProseMirrorNode[], nodes: readonly ProseMirrorNode[]): ({ index: number; same: boolean } | undefined)[] {
  const indexOf = new Map<ProseMirrorNode, number>();
  opened.forEach((node, i) => indexOf.set(node, i));
  const pairs: ({ index: number; same: boolean } | undefined)[] = [];
  let last = -1;
  for (const node of nodes) {
    const index = indexOf.get(node);
    if (index !== undefined && index > last) {
      pairs.push({ index, same: true });
      last = index;
    } else pairs.push(undefined);
  }
  // Edited children between two kept ones, matched by type in order.
  let from = 0;
  for (let i = 0; i <= nodes.length; i++) {
    if (i < nodes.length && !pairs[i]) continue;
    const lo = i === 0 || !pairs[from - 1] ? -1 : pairs[from - 1]!.index;
    const hi = i < nodes.length ? pairs[i]!.index : opened.length;
    let cursor = lo + 1;
    for (let k = from; k < i; k++) {
      let j = cursor;
      while (j < hi && opened[j].type !== nodes[k].type) j++;
      if (j < hi) {
        pairs[k] = { index: j, same: false };
        cursor = j + 1;
      }
    }
    from = i + 1;
  }
  return pairs;
}

/**
 * Where each raw text stands in `lines`, searched in order: the first line and
 * one past the last line holding anything, or undefined when one is not found.
 */
export function locate(lines: string[], raws: string[]): [number, number][] | undefined {
  const text = lines.join('\n');
  const starts: number[] = [0];
  for (let i = 0; i < text.length; i++) if (text[i] === '\n') starts.push(i + 1);
  const lineAt = (offset: number) => {
    let lo = 0;
    let hi = starts.length - 1;
    while (lo < hi) {
      const mid = (lo + hi + 1) >> 1;
      if (starts[mid] <= offset) lo = mid;
      else hi = mid - 1;
    }
    return lo;
  };
  const out: [number, number][] = [];
  let pos = 0;
  for (const raw of raws) {
    const body = raw.replace(/\s+$/, '');
    const at = text.indexOf(body, pos);
    if (at < 0 || body === '') return undefined;
    out.push([lineAt(at), lineAt(at + body.length - 1) + 1]);
    pos = at + body.length;
  }
  return out;
}

/**
 * The children of a container block where its tokens stand in its inner `lines`, paired
 * with the opened node's children in order; undefined when a token is not found. `raws`
 * is what to look for, when a token's text is not written as it stands (a task box).
 */
export function locateChildren(
  opened: ProseMirrorNode | readonly ProseMirrorNode[],
  lines: string[],
  tokens: Token[],
  raws = tokens.map((t) => t.raw),
): Child[] | undefined {
  const spans = locate(lines, raws);
  const nodes = childNodes(opened);
  return spans?.map(([start, end], i) => ({
    start,
    end,
    source: { node: nodes[i], token: tokens[i], lines: lines.slice(start, end) },
  }));
}

/** A container's children, or the ones given. */
function childNodes(parent: ProseMirrorNode | readonly ProseMirrorNode[]): readonly ProseMirrorNode[] {
  if (Array.isArray(parent)) return parent;
  const nodes: ProseMirrorNode[] = [];
  (parent as ProseMirrorNode).forEach((node) => nodes.push(node));
  return nodes;
}

/** marked's tokens for a text, with the file's link definitions known. */
export function lex(text: string, links: Links): Token[] {
  const lexer = new Lexer(markdownLexer.defaults);
  Object.assign(lexer.tokens.links, links);
  return lexer.lex(text);
}

/** The block tokens that stand for something (not blank lines). */
export function solid(tokens: Token[]): Token[] {
  return tokens.filter((t) => t.type !== 'space' && t.type !== 'checkbox' && t.type !== 'def');
}
