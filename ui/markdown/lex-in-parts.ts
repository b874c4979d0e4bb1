import { Lexer, type MarkedOptions, type Token, type TokensList } from 'marked';
import { markdownLexer } from './lexer';

// marked's lexing of a long text a part at a time, so its first blocks can be shown before the
// rest is lexed, with the same tokens in the end as lexing it whole.
//
// A part ends after a blank line between top-level blocks, as the lexer itself found it: a
// `space` token holding a blank line. Lexing is sequential and what decides a block looks at
// most one line past it, so the blocks before such a token come out the same whatever follows
// the next block; the last blocks of a part's text, which the cut may have shortened, are
// lexed again with the next part.
//
// Link reference definitions are the one thing a block's inline tokens take from elsewhere in
// the text. Each part's blocks are lexed with the definitions of every part so far; a block
// that looked up a label no one had defined yet is lexed again once a later part defines it,
// and handed back as a revision. Labels that stay undefined cost nothing.

export interface LexedPart {
  /** The next top-level tokens, in order. */
  tokens: Token[];
  /** Definitions first seen in this part (the first definition of a label wins, as in marked). */
  links: TokensList['links'];
  /** Earlier top-level tokens lexed again because this part defined a label they use. */
  revised: { index: number; token: Token }[];
}

/** About this many characters per part: the first part is what the first screen waits for. */
export const PART_CHARS = 256 * 1024;

type Links = TokensList['links'];
// `inLink`: marked carries it from one block's inline lexing to the next (an `<a>` left open).
type Queued = { src: string; tokens: Token[]; inLink?: boolean };

/** Every array a token holds, nested ones included: what its inline lexing fills. */
function arraysOf(value: unknown, into: Set<unknown>): void {
  if (!value || typeof value !== 'object') return;
  if (Array.isArray(value)) {
    into.add(value);
    for (const item of value) arraysOf(item, into);
    return;
  }
  for (const key in value) {
    const field = (value as Record<string, unknown>)[key];
    if (field && typeof field === 'object') arraysOf(field, into);
  }
}

/** The definitions among block tokens, in the order the lexer met them. */
function definitionsIn(tokens: Token[], found: Token[]): void {
  for (const token of tokens) {
    if (token.type === 'def') found.push(token);
    if ('tokens' in token && Array.isArray(token.tokens)) definitionsIn(token.tokens, found);
    if ('items' in token && Array.isArray(token.items)) definitionsIn(token.items as Token[], found);
  }
}

/** Where a part may end: after the last blank-line `space` token with two whole blocks after it. */
function partEnd(tokens: Token[]): number {
  for (let i = tokens.length - 3; i >= 0; i--) {
    const token = tokens[i];
    if (token.type === 'space' && token.raw.indexOf('\n') !== token.raw.lastIndexOf('\n')) return i + 1;
  }
  return -1;
}

/** Lexes `source` in parts of about `partChars` characters; joined, the parts are marked's whole lexing. */
export function* lexInParts(source: string, options: { partChars?: number; markedOptions?: MarkedOptions } = {}): Generator<LexedPart, void> {
  const partChars = options.partChars ?? PART_CHARS;
  const markedOptions = options.markedOptions ?? markdownLexer.defaults;
  const links: Links = {};
  // Labels looked up and not found yet, and the top-level tokens that looked them up.
  const waiting = new Map<string, Set<number>>();
  const waited = new Set<number>();
  // What to lex again for such a token: its top-level token and its inline work.
  const lexedAgain = new Map<number, { token: Token; queued: Queued[] }>();
  let looking = -1;
  const note = (key: string | symbol) => {
    if (typeof key !== 'string' || Object.hasOwn(links, key)) return;
    let tokens = waiting.get(key);
    if (!tokens) waiting.set(key, (tokens = new Set()));
    tokens.add(looking);
    waited.add(looking);
  };
  // The definitions so far, noting every label asked for that they lack.
  const watched = new Proxy(links, {
    get: (target, key) => {
      note(key);
      return Reflect.get(target, key);
    },
    has: (target, key) => {
      note(key);
      return Reflect.has(target, key);
    },
    getOwnPropertyDescriptor: (target, key) => {
      note(key);
      return Reflect.getOwnPropertyDescriptor(target, key);
    },
  });

  let pos = 0;
  let count = 0;
  let inLink = false;
  let size = partChars;
  while (pos < source.length || count === 0) {
    const last = pos + size >= source.length;
    const text = last ? source.slice(pos) : source.slice(pos, pos + size);
    const lexer = new Lexer(markedOptions);
    lexer.blockTokens(text, lexer.tokens);
    let end = lexer.tokens.length;
    if (!last) {
      end = partEnd(lexer.tokens);
      if (end < 0) {
        // No place to end inside this much text (one long block): take more of it.
        size *= 2;
        continue;
      }
    }
    size = partChars;
    const tokens = lexer.tokens.slice(0, end);
    const dropped = new Set<unknown>();
    arraysOf(lexer.tokens.slice(end), dropped);

    // This part's definitions, then the blocks before it that waited for one of them.
    const defs: Token[] = [];
    definitionsIn(tokens, defs);
    const fresh: Links = {};
    const revisit = new Set<number>();
    for (const def of defs) {
      const { tag, href, title } = def as Token & { tag: string; href: string; title: string };
      if (Object.hasOwn(links, tag)) continue;
      links[tag] = fresh[tag] = { href, title };
      for (const index of waiting.get(tag) ?? []) revisit.add(index);
      waiting.delete(tag);
    }

    // Inline work in the lexer's order, up to the first that belongs to a dropped block.
    const owner = new Map<unknown, number>();
    tokens.forEach((token, i) => {
      const arrays = new Set<unknown>();
      arraysOf(token, arrays);
      for (const array of arrays) owner.set(array, count + i);
    });
    (lexer.tokens as TokensList).links = watched;
    lexer.state.inLink = inLink;
    for (const queued of lexer.inlineQueue as Queued[]) {
      if (dropped.has(queued.tokens)) break;
      looking = owner.get(queued.tokens) ?? -1;
      queued.inLink = lexer.state.inLink;
      lexer.state.inRawBlock = false;
      lexer.inlineTokens(queued.src, queued.tokens);
      if (looking >= 0 && waited.has(looking)) {
        const entry = lexedAgain.get(looking) ?? { token: tokens[looking - count], queued: [] };
        entry.queued.push(queued);
        lexedAgain.set(looking, entry);
      }
    }

    inLink = lexer.state.inLink;
    const revised: LexedPart['revised'] = [];
    for (const index of [...revisit].sort((a, b) => a - b)) {
      const entry = lexedAgain.get(index);
      if (!entry) continue;
      looking = index;
      for (const queued of entry.queued) {
        queued.tokens.length = 0;
        lexer.state.inLink = queued.inLink ?? false;
        lexer.state.inRawBlock = false;
        lexer.inlineTokens(queued.src, queued.tokens);
      }
      revised.push({ index, token: entry.token });
    }
    looking = -1;

    yield { tokens, links: fresh, revised };
    count += tokens.length;
    pos += tokens.reduce((sum, token) => sum + token.raw.length, 0);
    if (last) break;
  }
}
