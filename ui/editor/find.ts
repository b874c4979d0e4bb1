import type { Node as PMNode } from '@tiptap/pm/model';
import { PluginKey, type EditorState, type Transaction } from '@tiptap/pm/state';
import { Mapping, type Mappable } from '@tiptap/pm/transform';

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
// The matches in the editor's state

export interface FindHighlightState {
  matches: Match[];
  /** Index of the current match, -1 for none. */
  current: number;
  /**
   * The document changed since the search and the matches were too many to follow every
   * edit: the count stands until the next search, and `sinceSearch` maps the positions
   * of the few that are drawn.
   */
  stale: boolean;
  sinceSearch: Mapping | null;
}

export const findKey = new PluginKey<FindHighlightState>('find');

/** What the find bar hands the plugin: new matches and the current one. */
export interface FindMeta {
  matches: Match[];
  current: number;
}

const EMPTY: FindHighlightState = { matches: [], current: -1, stale: false, sinceSearch: null };

// Up to this many matches follow each edit; beyond, mapping them all would cost each key
// press as much as the key press itself, so only the drawn ones are mapped, when drawn,
// and the search that runs once the typing rests brings the positions back.
const MAPPED_MATCHES = 2000;

function applyFind(tr: Transaction, value: FindHighlightState): FindHighlightState {
  const meta = tr.getMeta(findKey) as FindMeta | undefined;
  if (meta) return { matches: meta.matches, current: meta.current, stale: false, sinceSearch: null };
  if (!tr.docChanged || value.matches.length === 0) return value;
  if (value.stale || value.matches.length > MAPPED_MATCHES) {
    const sinceSearch = new Mapping();
    if (value.sinceSearch) sinceSearch.appendMapping(value.sinceSearch);
    sinceSearch.appendMapping(tr.mapping);
    return { ...value, stale: true, sinceSearch };
  }
  // Edits shift the matches; an edited match stops being one until the next search.
  const matches: Match[] = [];
  let current = -1;
  value.matches.forEach((match, index) => {
    const moved = mapMatch(tr.mapping, match);
    if (!moved) return;
    if (index === value.current) current = matches.length;
    matches.push(moved);
  });
  return { matches, current, stale: false, sinceSearch: null };
}

/** Where `match` is after `mapping`; null once an edit touched it. */
function mapMatch(mapping: Mappable, match: Match): Match | null {
  const from = mapping.mapResult(match.from, 1);
  const to = mapping.mapResult(match.to, -1);
  if (from.deleted || to.deleted || to.pos - from.pos !== match.to - match.from) return null;
  return { from: from.pos, to: to.pos };
}

export function findState(state: EditorState): FindHighlightState {
  return findKey.getState(state) ?? EMPTY;
}

/** Match `index` of `state` in the document as it is now; null when an edit took it away. */
export function matchNow(state: FindHighlightState, index: number): Match | null {
  const match = state.matches[index];
  if (!match) return null;
  return state.sinceSearch ? mapMatch(state.sinceSearch, match) : match;
}

/** Index of the first match starting at or after `pos` (matches.length when none). */
export function firstAtOrAfter(matches: Match[], pos: number): number {
  let low = 0;
  let high = matches.length;
  while (low < high) {
    const middle = (low + high) >> 1;
    if (matches[middle].from < pos) low = middle + 1;
    else high = middle;
  }
  return low;
}

/** The plugin state that keeps the find bar's matches through edits. */
export const findPluginState = { init: (): FindHighlightState => EMPTY, apply: applyFind };
