// Documents whose one block is huge: a paragraph of many megabytes on one line, one word of
// megabytes, and tens of thousands of footnotes. Typing in them must cost what typing in a
// normal document costs; the bench types in the middle of the longest line of each.

const WORDS = 'the quick brown fox jumps over a lazy dog while seven wizards quietly hex jolly fumbling zebras'.split(' ');

function wordsTo(bytes) {
  const parts = [];
  let size = 0;
  for (let i = 0; size < bytes; i += 1) {
    const word = WORDS[(i * 7 + (i >> 3)) % WORDS.length];
    parts.push(word);
    size += word.length + 1;
  }
  return parts.join(' ');
}

function footnotes(count) {
  const references = Array.from({ length: count }, (_, i) => `word${i}[^${i + 1}]`).join(' ');
  const definitions = Array.from({ length: count }, (_, i) => `[^${i + 1}]: Note ${i + 1}.`).join('\n');
  return `# Footnotes\n\n${references}\n\n${definitions}\n`;
}

export const LONG_LINES = [
  { name: '10 MB paragraph on one line', key: 'long.paragraph', make: () => `# One line\n\n${wordsTo(10_000_000)}\n` },
  { name: '5 MB one-word line', key: 'long.word', make: () => `# One word\n\n${'abcdefghij'.repeat(500_000)}\n` },
  { name: '50,000 footnotes', key: 'long.footnotes', make: () => footnotes(50_000) },
];
