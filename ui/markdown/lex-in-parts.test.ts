import { readFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { Lexer, type Token } from 'marked';
import { describe, expect, it } from 'vitest';
import { lexInParts } from './lex-in-parts';
import { marked } from './markdown-to-html';

const require = createRequire(import.meta.url);
const commonmark = require('commonmark-spec') as { tests: { markdown: string }[] };

/** The parts as a worker hands them over (copies), put together again: revisions replace what they revise. */
function joined(source: string, partChars: number) {
  const tokens: Token[] = [];
  const links: Record<string, unknown> = {};
  let parts = 0;
  for (const part of lexInParts(source, { partChars })) {
    const { tokens: more, links: fresh, revised } = structuredClone(part);
    for (const { index, token } of revised) {
      expect(index).toBeLessThan(tokens.length);
      tokens[index] = token;
    }
    tokens.push(...more);
    Object.assign(links, fresh);
    parts += 1;
  }
  return { tokens, links, parts };
}

function whole(source: string) {
  const tokens = new Lexer(marked.defaults).lex(source);
  return { tokens: structuredClone([...tokens]), links: { ...tokens.links } };
}

const documents: [string, string][] = [
  ['the CommonMark examples', commonmark.tests.map((t) => t.markdown.replace(/→/g, '\t')).join('\n\n')],
  ...['ui/markdown/fixtures/notes.md', 'node_modules/marked/README.md', 'node_modules/katex/README.md', 'node_modules/highlight.js/README.md'].map(
    (path): [string, string] => [path, readFileSync(path, 'utf8').replace(/\r\n?/g, '\n')],
  ),
  [
    'references defined far below their use, in lists, quotes and emphasis',
    '*[Later]* and **[later][]** and [x][Later], [not defined] and [b]\n\n' +
      Array.from({ length: 40 }, (_, i) => `- item ${i} [b]\n\n  more [Later]\n\n> quote [b] *x[later]*\n`).join('\n') +
      '\n```\n[b]: /in-code\n```\n\n> [b]: /quoted "Quoted"\n\n[later]: /later\n[b]: /second\n[Later]: /not-first\n',
  ],
  ['an unclosed fence to the end', 'a\n\n' + 'para [r]\n\n'.repeat(30) + '```\n' + 'x\n\n'.repeat(40) + '[r]: /r\n'],
];

describe('lexing in parts', () => {
  it.each(documents)('%s: the parts joined are the whole lexing, wherever the parts end', (_name, source) => {
    const expected = whole(source);
    for (const partChars of [40, 300, 1000, 4096, 30000]) {
      const result = joined(source, partChars);
      expect(result.tokens).toEqual(expected.tokens);
      expect(result.links).toEqual(expected.links);
      if (source.length > partChars * 4) expect(result.parts).toBeGreaterThan(2);
    }
  });

  it('hands back the blocks a later definition changes, and only those', () => {
    const source = 'See [far].\n\nNothing here.\n\n' + 'Filler text.\n\n'.repeat(50) + '[far]: /far\n';
    const parts = [...lexInParts(source, { partChars: 100 })].map((part) => structuredClone(part));
    const revised = parts.flatMap((part) => part.revised);
    expect(revised.map((r) => r.index)).toEqual([0]);
    expect(JSON.stringify(revised[0].token)).toContain('"href":"/far"');
  });

  it('one part for an empty text and for a block longer than a part', () => {
    expect([...lexInParts('')].map((part) => part.tokens)).toEqual([[]]);
    const code = '```\n' + 'line\n\n'.repeat(500) + '```\n\nafter\n';
    expect(joined(code, 100).tokens).toEqual(whole(code).tokens);
  });
});
