import type { Node as PMNode } from '@tiptap/pm/model';
import { blockText } from './find';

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
  if (node.isTextblock) counts = countText(blockText(node));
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

/** The whole document's counts; blocks never join words. */
export function documentCounts(doc: PMNode): Counts {
  return nodeCounts(doc);
}

/** The counts of the text between two positions. */
export function rangeCounts(doc: PMNode, from: number, to: number): Counts {
  return countText(doc.textBetween(from, to, '\n', '\ufffc'));
}
