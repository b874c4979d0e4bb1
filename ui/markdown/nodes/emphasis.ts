import type { Token, TokenizerAndRendererExtension, Tokens } from 'marked';
import { cutsCodeSpan, endsEscaped, followsRun } from '../inline-syntax';
import type { MarkdownType } from './markdown-type';

const HIGHLIGHT = /^==(?=\S)([^\n=]*?\S)==/;

interface HighlightToken extends Tokens.Generic {
  type: 'highlight';
  raw: string;
  text: string;
  tokens: Token[];
}

const highlightSyntax: TokenizerAndRendererExtension = {
  name: 'highlight',
  level: 'inline',
  tokenizer(src: string, tokens: Token[]): HighlightToken | undefined {
    const m = HIGHLIGHT.exec(src);
    if (!m) return undefined;
    // "===x===" is a run of equals signs, not a highlight that begins one sign in.
    if (followsRun(tokens, '=')) return undefined;
    if (endsEscaped(m[1]) || cutsCodeSpan(src, m[0].length)) return undefined;
    return { type: 'highlight', raw: m[0], text: m[1], tokens: this.lexer.inlineTokens(m[1]) };
  },
  renderer(token) {
    return `<mark>${this.parser.parseInline((token as HighlightToken).tokens)}</mark>`;
  },
};



/** The form the file uses first, of two that read alike. */
function firstOf(text: string, a: RegExp, b: RegExp): boolean {
  const x = a.exec(text);
  const y = b.exec(text);
  return !!x && (!y || x.index < y.index);
}

export const bold: MarkdownType = {
  name: 'bold',
  read: { mark: { strong: (b) => b.mark('bold') } },
  write: { mark: { open: (w) => w.dialect.strong ?? '**', close: (w) => w.dialect.strong ?? '**' } },
  rewrite: { by: 'paragraph' },
  paste: { inline: /\*\*\S[^*\n]*\*\*|__\S[^_\n]*__/ },
  dialect: {
    keys: ['strong'],
    seeText: (text, d) => {
      if (d.strong !== undefined) return;
      const underscores = /(?:^|[\s(])__[^\s_][^_\n]*?__(?=[\s).,;:!?]|$)/m;
      const stars = /(?:^|[\s(])\*\*[^\s*][^*\n]*?\*\*(?=[\s).,;:!?]|$)/m;
      d.strong = firstOf(text, underscores, stars) ? '__' : '**';
    },
  },
  dom: {},
};

export const italic: MarkdownType = {
  name: 'italic',
  read: { mark: { em: (b) => b.mark('italic') } },
  write: { mark: { open: (w) => w.dialect.em ?? '*', close: (w) => w.dialect.em ?? '*' } },
  rewrite: { by: 'paragraph' },
  paste: { none: 'a single star is too common in plain text' },
  dialect: {
    keys: ['em'],
    seeText: (text, d) => {
      if (d.em !== undefined) return;
      const underscore = /(?:^|[\s(])_[^\s_][^_\n]*?_(?=[\s).,;:!?]|$)/m;
      const star = /(?:^|[\s(])\*[^\s*][^*\n]*?\*(?=[\s).,;:!?]|$)/m;
      d.em = firstOf(text, underscore, star) ? '_' : '*';
    },
  },
  dom: {},
};

export const strike: MarkdownType = {
  name: 'strike',
  read: { mark: { del: (b) => b.mark('strike') } },
  write: { mark: { open: () => '~~', close: () => '~~' } },
  rewrite: { by: 'paragraph' },
  paste: { inline: /~~\S[^~\n]*~~/ },
  dialect: { none: 'always ~~' },
  dom: {},
};

/** Markdown has no underline: the HTML element, which reads back as one. */
export const underline: MarkdownType = {
  name: 'underline',
  read: { by: 'htmlBlock' },
  write: { mark: { open: () => '<u>', close: () => '</u>' } },
  rewrite: { by: 'paragraph' },
  paste: { none: 'no Markdown form' },
  dialect: { none: 'always <u>' },
  dom: {},
};

export const highlight: MarkdownType = {
  name: 'highlight',
  read: { mark: { highlight: (b) => b.mark('highlight') } },
  // The "==" form cannot hold "=" or a line break, nor follow a "=".
  write: {
    mark: {
      open: (_w, _m, content, before) => (/[=\n]/.test(content) || before.endsWith('=') ? '<mark>' : '=='),
      close: (_w, _m, content, before) => (/[=\n]/.test(content) || before.endsWith('=') ? '</mark>' : '=='),
    },
  },
  rewrite: { by: 'paragraph' },
  paste: { inline: /==\S[^=\n]*==/ },
  dialect: { none: 'always ==' },
  dom: {},
  syntax: [highlightSyntax],
};
