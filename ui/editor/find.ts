import { Extension } from '@tiptap/core';
import type { Node as PMNode } from '@tiptap/pm/model';
import { Plugin, PluginKey, type EditorState, type Transaction } from '@tiptap/pm/state';
import { Decoration, DecorationSet } from '@tiptap/pm/view';

/** What the find bar asks for. */
export interface FindQuery {
  text: string;
  caseSensitive: boolean;
  wholeWord: boolean;
  regex: boolean;
}

export interface Match {
  from: number;
  to: number;
}

/** A query that cannot be searched for: an invalid regular expression. */
export class QueryError extends Error {}

// A letter, digit or underscore in any script: the edges of a whole word.
const WORD_CHAR = '[\\p{L}\\p{N}_]';

/** The query as a global regular expression; null when there is nothing to look for. */
export function compileQuery(query: FindQuery): RegExp | null {
  if (query.text === '') return null;
  let source = query.regex ? query.text : query.text.replace(/[.*+?^${}()|[\]\\]/g, '\\$&');
  if (query.wholeWord) source = `(?<!${WORD_CHAR})(?:${source})(?!${WORD_CHAR})`;
  const flags = `gu${query.caseSensitive ? '' : 'i'}`;
  try {
    return new RegExp(source, flags);
  } catch (error) {
    throw new QueryError((error as Error).message);
  }
}

// Non-text inline nodes (pictures, line breaks) stand for one character that no
// ordinary query matches, so offsets in the text equal document positions.
const INLINE_LEAF = '\ufffc';

// Text of a block, kept while the block node is unchanged (nodes are immutable), so a
// search after an edit re-reads only the edited blocks.
const textCache = new WeakMap<PMNode, string>();

/** The inline content of a text block as one string; offset i is position start + 1 + i. */
export function blockText(block: PMNode): string {
  let text = textCache.get(block);
  if (text === undefined) {
    const parts: string[] = [];
    block.forEach((child) => {
      parts.push(child.isText ? child.text! : INLINE_LEAF.repeat(child.nodeSize));
    });
    text = parts.join('');
    textCache.set(block, text);
  }
  return text;
}

function matchesInBlock(block: PMNode, start: number, pattern: RegExp, into: Match[]): void {
  const text = blockText(block);
  if (text === '') return;
  pattern.lastIndex = 0;
  for (let found = pattern.exec(text); found; found = pattern.exec(text)) {
    if (found[0].length === 0) {
      // An empty match finds nothing to show; step past it.
      pattern.lastIndex += 1;
      continue;
    }
    const from = start + 1 + found.index;
    into.push({ from, to: from + found[0].length });
  }
}

/** Calls `visit` for every text block inside `node` (which starts at `pos`). */
function eachTextBlock(node: PMNode, pos: number, visit: (block: PMNode, pos: number) => void): void {
  if (node.isTextblock) {
    visit(node, pos);
    return;
  }
  node.descendants((child, childPos) => {
    if (!child.isTextblock) return true;
    visit(child, pos + 1 + childPos);
    return false;
  });
}

/** Every match in the document, in order. A match never spans two blocks. */
export function findAll(doc: PMNode, pattern: RegExp): Match[] {
  const matches: Match[] = [];
  doc.forEach((child, offset) => eachTextBlock(child, offset, (block, pos) => matchesInBlock(block, pos, pattern, matches)));
  return matches;
}

/**
 * Lets the page paint and handle input between slices of a long search. A timer, not a
 * posted message: a stream of messages can keep WebKit from painting at all.
 */
function yieldToPage(): Promise<void> {
  return new Promise((resolve) => setTimeout(resolve, 0));
}

export interface SlicedSearch {
  /** Resolves with every match, or with null when cancelled. */
  done: Promise<Match[] | null>;
  cancel(): void;
}

/**
 * `findAll` in slices of about `sliceMs`, yielding to the page between them, so a
 * search of a long document never holds up typing or painting.
 */
export function findAllInSlices(doc: PMNode, pattern: RegExp, sliceMs = 8): SlicedSearch {
  let cancelled = false;
  const done = (async () => {
    const matches: Match[] = [];
    const count = doc.childCount;
    let offset = 0;
    let sliceStart = performance.now();
    for (let index = 0; index < count; index += 1) {
      if (performance.now() - sliceStart > sliceMs) {
        await yieldToPage();
        if (cancelled) return null;
        sliceStart = performance.now();
      }
      const child = doc.child(index);
      eachTextBlock(child, offset, (block, pos) => matchesInBlock(block, pos, pattern, matches));
      offset += child.nodeSize;
    }
    return cancelled ? null : matches;
  })();
  return {
    done,
    cancel() {
      cancelled = true;
    },
  };
}

/** The replacement text for one match, with $&, $1…, $<name> and $$ when searching by expression. */
export function replacementFor(doc: PMNode, match: Match, query: FindQuery, replacement: string): string {
  if (!query.regex) return replacement;
  const pattern = compileQuery(query);
  if (!pattern) return replacement;
  const $from = doc.resolve(match.from);
  const blockStart = $from.start();
  const text = blockText($from.parent);
  // Sticky, at the match's own offset, so look-behinds and anchors see the whole block.
  const sticky = new RegExp(pattern.source, pattern.flags.replace('g', '') + 'y');
  sticky.lastIndex = match.from - blockStart;
  const found = sticky.exec(text);
  if (!found) return replacement;
  return expandReplacement(found, replacement);
}

function expandReplacement(found: RegExpExecArray, replacement: string): string {
  return replacement.replace(/\$(\$|&|\d{1,2}|<([^>]*)>)/g, (whole, token: string, name: string | undefined) => {
    if (token === '$') return '$';
    if (token === '&') return found[0];
    if (name !== undefined) return found.groups?.[name] ?? '';
    const group = Number(token);
    return group > 0 && group < found.length ? (found[group] ?? '') : whole;
  });
}

/** Replaces one range with text, keeping the marks at its start; the text may be empty. */
export function replaceRange(tr: Transaction, match: Match, text: string): void {
  if (text === '') {
    tr.delete(match.from, match.to);
    return;
  }
  const marks = tr.doc.nodeAt(match.from)?.marks ?? [];
  tr.replaceWith(match.from, match.to, tr.doc.type.schema.text(text, marks));
}

// ---------------------------------------------------------------------------------------
// Highlights

export interface FindHighlightState {
  matches: Match[];
  /** Index of the current match, -1 for none. */
  current: number;
  /**
   * The document changed since the search and the matches were too many to follow every
   * edit: the count stands until the next search, the positions are no longer valid.
   */
  stale: boolean;
  all: DecorationSet;
  currentSet: DecorationSet;
}

export const findKey = new PluginKey<FindHighlightState>('find');

/** What the find bar hands the plugin: new matches and the current one. */
export interface FindMeta {
  matches: Match[];
  current: number;
}

// Beyond this many matches only those around the current one are drawn. Building a
// decoration set costs about (top-level blocks × decorations): 5000 highlights in a 5 MB
// document froze the page for a second.
export const MAX_DRAWN = 300;

export const MATCH_CLASS = 'find-match';
export const CURRENT_CLASS = 'find-match--current';

function drawnRange(matches: Match[], current: number): [number, number] {
  if (matches.length <= MAX_DRAWN) return [0, matches.length];
  const start = Math.min(Math.max(0, current - MAX_DRAWN / 2), matches.length - MAX_DRAWN);
  return [start, start + MAX_DRAWN];
}

function highlightState(doc: PMNode, matches: Match[], current: number): FindHighlightState {
  const [start, end] = drawnRange(matches, current);
  const decorations: Decoration[] = [];
  for (let i = start; i < end; i += 1) decorations.push(Decoration.inline(matches[i].from, matches[i].to, { class: MATCH_CLASS }));
  return { matches, current, stale: false, all: DecorationSet.create(doc, decorations), currentSet: currentDecoration(doc, matches, current) };
}

function currentDecoration(doc: PMNode, matches: Match[], current: number): DecorationSet {
  const match = matches[current];
  if (!match) return DecorationSet.empty;
  return DecorationSet.create(doc, [Decoration.inline(match.from, match.to, { class: CURRENT_CLASS })]);
}

const EMPTY: FindHighlightState = { matches: [], current: -1, stale: false, all: DecorationSet.empty, currentSet: DecorationSet.empty };

// Up to this many matches follow each edit; beyond, mapping them all would cost each key
// press as much as the key press itself, so only the drawn highlights follow and the
// search that runs once the typing rests brings the positions back.
const MAPPED_MATCHES = 2000;

function applyFind(tr: Transaction, value: FindHighlightState): FindHighlightState {
  const meta = tr.getMeta(findKey) as FindMeta | undefined;
  if (meta) {
    // Only the current match moved: keep the drawn highlights when they still cover it.
    const sameDrawn = drawnRange(meta.matches, meta.current)[0] === drawnRange(value.matches, value.current)[0];
    if (meta.matches === value.matches && sameDrawn && !tr.docChanged && !value.stale)
      return { ...value, current: meta.current, currentSet: currentDecoration(tr.doc, meta.matches, meta.current) };
    return highlightState(tr.doc, meta.matches, meta.current);
  }
  if (!tr.docChanged || value.matches.length === 0) return value;
  if (value.stale || value.matches.length > MAPPED_MATCHES)
    return { ...value, stale: true, all: value.all.map(tr.mapping, tr.doc), currentSet: value.currentSet.map(tr.mapping, tr.doc) };
  // Edits shift the matches; an edited match stops being one until the next search.
  const matches: Match[] = [];
  let current = -1;
  value.matches.forEach((match, index) => {
    const from = tr.mapping.mapResult(match.from, 1);
    const to = tr.mapping.mapResult(match.to, -1);
    if (from.deleted || to.deleted || to.pos <= from.pos || to.pos - from.pos !== match.to - match.from) return;
    if (index === value.current) current = matches.length;
    matches.push({ from: from.pos, to: to.pos });
  });
  return {
    matches,
    current,
    stale: false,
    all: value.all.map(tr.mapping, tr.doc),
    currentSet: current < 0 ? DecorationSet.empty : value.currentSet.map(tr.mapping, tr.doc),
  };
}

export function findState(state: EditorState): FindHighlightState {
  return findKey.getState(state) ?? EMPTY;
}

/** Draws the find bar's matches, the current one marked apart. */
export const FindHighlight = Extension.create({
  name: 'findHighlight',
  addProseMirrorPlugins() {
    const currentKey = new PluginKey('findCurrent');
    return [
      new Plugin<FindHighlightState>({
        key: findKey,
        state: { init: () => EMPTY, apply: applyFind },
        props: { decorations: (state) => findState(state).all },
      }),
      new Plugin({ key: currentKey, props: { decorations: (state) => findState(state).currentSet } }),
    ];
  },
});
