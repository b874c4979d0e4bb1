import { readFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { Marked } from 'marked';
import { describe, expect, it } from 'vitest';
import { mayBeSetextHeading } from './anchored-tokenizer';
import { marked } from './markdown-to-html';

const require = createRequire(import.meta.url);
const commonmark = require('commonmark-spec') as { tests: { markdown: string; number: number }[] };

// The page's converter with marked's own tokenizer: the reference the fast one must match.
const reference = new Marked();
reference.setOptions({ ...marked.defaults, tokenizer: null });

const lexed = (converter: Marked, src: string) => {
  const tokens = converter.lexer(src);
  return JSON.stringify({ tokens, links: tokens.links });
};

describe('the anchored tokenizer', () => {
  it('lexes every CommonMark example exactly as marked does', () => {
    const differ = commonmark.tests.filter((t) => lexed(marked, t.markdown) !== lexed(reference, t.markdown)).map((t) => t.number);
    expect(differ).toEqual([]);
  });

  it.each(['node_modules/marked/README.md', 'node_modules/highlight.js/README.md', 'ui/markdown/fixtures/notes.md'])(
    'lexes %s exactly as marked does',
    (path) => {
      const src = readFileSync(path, 'utf8');
      expect(lexed(marked, src)).toBe(lexed(reference, src));
    },
  );

  it('keeps its rules across lexers and nested inline lexing', () => {
    const src = '> quote with [a link](http://a.example) and **bold**\n\nTitle\n---\n\n- item [[Page]]\n';
    expect(lexed(marked, src)).toBe(lexed(reference, src));
    expect(lexed(marked, src)).toBe(lexed(marked, src));
  });
});

describe('mayBeSetextHeading', () => {
  it.each([
    ['Title\n=====\n', true],
    ['Title\n---', true],
    ['Title\nmore text\n   ===  \n', true],
    ['Title\n\n===\n', false],
    ['Title\n \t\n---\n', false],
    ['Title\ntext', false],
    ['=====\n', false],
    ['Title\n    ===\n', false],
    ['Title\n=-=\n', false],
  ])('%j → %s', (src, expected) => {
    expect(mayBeSetextHeading(src)).toBe(expected);
  });
});
