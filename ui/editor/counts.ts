import type { Node as PMNode } from '@tiptap/pm/model';
import { blockText } from './find';
import { commonPrefix, commonSuffix } from '../markdown/text-diff';

export interface Counts {
  words: number;
  /** Characters of the text, spaces included, pictures and line ends not. */
  characters: number;
}

// A word: letters and digits, joined by inner apostrophes or hyphens ("don't",
// "well-known"), and numbers by their inner points and commas ("2.0", "1,000").
const WORD = /[\p{L}\p{N}]+(?:(?:['\u2019-]|(?<=\p{N})[.,](?=\p{N}))[\p{L}\p{N}]+)*/gu;
const NOT_COUNTED = /[\ufffc\n]|[\ud800-\udbff]/g;

export const WORDS_PER_MINUTE = 230;

export function countText(text: string): Counts {
  let words = 0;
  WORD.lastIndex = 0;
  while (WORD.exec(text)) words += 1;
  // Code points, not UTF-16 units: a surrogate pair is one character.
  const skipped = text.match(NOT_COUNTED)?.length ?? 0;
  return { words, characters: text.length - skipped };
}

export function readingMinutes(words: number): number {
  return words === 0 ? 0 : Math.max(1, Math.round(words / WORDS_PER_MINUTE));
}

const ZERO: Counts = { words: 0, characters: 0 };

// Counts of a node and everything in it, kept while the node is unchanged: after an
// edit only the blocks on the path to the edit are counted again.
const countCache = new WeakMap<PMNode, Counts>();

function nodeCounts(node: PMNode): Counts {
  const cached = countCache.get(node);
  if (cached) return cached;
  let counts: Counts;
  if (node.isTextblock) counts = textblockCounts(blockText(node));
  else if (node.isLeaf) counts = ZERO;
  else {
    let words = 0;
    let characters = 0;
    node.forEach((child) => {
      const inner = nodeCounts(child);
      words += inner.words;
      characters += inner.characters;
    });
    counts = { words, characters };
  }
  countCache.set(node, counts);
  return counts;
}

// A long block is counted again only round what changed in it, from a text counted before:
// a word never spans white space, so the text on either side of a space counts on its own.
const LONG_BLOCK = 20_000;
const recent: { text: string; counts: Counts }[] = [];
const SPACE = /\s/;

function textblockCounts(text: string): Counts {
  if (text.length < LONG_BLOCK) return countText(text);
  let counts: Counts | null = null;
  for (const known of recent) {
    counts = recount(known.text, known.counts, text);
    if (counts) break;
  }
  counts ??= countText(text);
  recent.unshift({ text, counts });
  recent.length = Math.min(recent.length, 4);
  return counts;
}

function recount(before: string, counts: Counts, after: string): Counts | null {
  const start = commonPrefix(before, after);
  const end = commonSuffix(before, after, Math.min(before.length, after.length) - start);
  if (before.length - start - end > LONG_BLOCK || after.length - start - end > LONG_BLOCK) return null;
  // Widened to white space both texts share (or to their ends).
  let from = start;
  while (from > 0 && !SPACE.test(before[from - 1])) from -= 1;
  let tail = end;
  while (tail > 0 && !SPACE.test(before[before.length - tail])) tail -= 1;
  if (start - from > LONG_BLOCK || end - tail > LONG_BLOCK) return null;
  const old = countText(before.slice(from, before.length - tail));
  const now = countText(after.slice(from, after.length - tail));
  return { words: counts.words - old.words + now.words, characters: counts.characters - old.characters + now.characters };
}

/** The whole document's counts; blocks never join words. */
export function documentCounts(doc: PMNode): Counts {
  return nodeCounts(doc);
}

/** The counts of the text between two positions. */
export function rangeCounts(doc: PMNode, from: number, to: number): Counts {
  return countText(doc.textBetween(from, to, '\n', '\ufffc'));
}
