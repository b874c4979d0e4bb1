import type { Token, Tokens } from 'marked';
import { HTML_BLOCK_ATTRIBUTE, isVerbatimHtml } from '../html-blocks';
import { readOwnHtml } from '../html-reading';
import { inlineHtmlKind, OPEN_TAG_ATTRIBUTE, openTagFor, TOKEN_ATTRIBUTE, type Neighbours } from '../inline-html';
import { embedHtml } from '../markdown-text';
import type { MarkdownType } from './markdown-type';
import { unbuildable, withMark } from './reading';
import { attrText } from './writing';

/** HTML blocks, kept as written and shown through the sanitiser. */
export const htmlBlock: MarkdownType = {
  name: 'htmlBlock',
  read: {
    block: {
      // HTML the editor reads into its own nodes (tables, lists, pictures…) is read by its parser (html-reading.ts).
      html: (b, t) => {
        const { text, block } = t as Tokens.HTML;
        if (!block || text.includes('\0')) unbuildable();
        const own = isVerbatimHtml(text) ? 'kept' : readOwnHtml(b.schema, text);
        return own === 'kept' ? [b.node('htmlBlock', { html: text.replace(/\n+$/, '') })] : own;
      },
    },
  },
  write: { block: (_w, node) => node.attrs.html as string },
  rewrite: 'fresh',
  paste: { none: 'pasted HTML arrives as HTML' },
  dialect: { none: 'as written' },
  dom: { html: HTML_BLOCK_ATTRIBUTE },
};

/** Embedded pages: `<iframe>` blocks, written in one clean form. */
export const iframe: MarkdownType = {
  name: 'iframe',
  read: { by: 'htmlBlock' },
  write: { block: (_w, node) => embedHtml(String(node.attrs.src ?? ''), attrText(node.attrs.width), attrText(node.attrs.height)) },
  rewrite: 'fresh',
  paste: { none: 'pasted HTML arrives as HTML' },
  dialect: { none: 'one form' },
  dom: {},
};

/** Where the kept tag opened at `from` closes among its siblings; nested or unclosed, it is not built. */
function closingTag(tokens: Token[], from: number, name: string): number {
  for (let j = from + 1; j < tokens.length; j++) {
    const t = tokens[j];
    if (t.type !== 'html') continue;
    const html = inlineHtmlKind((t as Tokens.HTML).text, t as Neighbours);
    if ((html.kind === 'open' || html.kind === 'close') && html.name === name) return html.kind === 'close' ? j : unbuildable();
  }
  return unbuildable();
}

/**
 * Inline HTML: a kept tag (`<kbd>`, `<sup>`, `<span …>`) around its words, its open
 * tag as written; a `<br>`; anything else a token shown as source.
 */
export const inlineHtml: MarkdownType = {
  name: 'inlineHtml',
  read: {
    inline: {
      html: (b, t, run, marks, at) => {
        const token = t as Tokens.HTML;
        const html = inlineHtmlKind(token.text, token as Neighbours);
        if (html.kind === 'nothing') at.skip = true;
        else if (html.kind === 'token') run.leaf(b.node('htmlToken', { html: html.html }), marks);
        else if (html.kind === 'break') {
          run.leaf(b.node('hardBreak', { html: openTagFor('br', html.html, true) }), marks);
          at.isBreak = true;
        } else if (html.kind === 'open') {
          const close = closingTag(at.tokens, at.index, html.name);
          const open = openTagFor(html.name, token.text) ?? unbuildable();
          // Equal tags side by side alternate, or the editor would join them into one.
          const last = at.lastKept;
          const parity: number = last && last.name === html.name && last.open === open ? last.run ^ 1 : 0;
          at.kept = { name: html.name, open, run: parity };
          b.inline(at.tokens.slice(at.index + 1, close), run, withMark(marks, b.mark('inlineHtml', { tag: html.name, open, run: parity })));
          at.index = close;
        } else unbuildable();
      },
    },
  },
  write: { mark: { open: (_w, mark) => mark.attrs.open as string, close: (_w, mark) => `</${mark.attrs.tag}>` } },
  rewrite: { by: 'paragraph' },
  paste: { none: 'pasted HTML arrives as HTML' },
  dialect: { none: 'as written' },
  dom: { open: OPEN_TAG_ATTRIBUTE },
};

export const htmlToken: MarkdownType = {
  name: 'htmlToken',
  read: { by: 'inlineHtml' },
  write: { inline: (_w, node) => node.attrs.html as string },
  rewrite: { by: 'paragraph' },
  paste: { none: 'pasted HTML arrives as HTML' },
  dialect: { none: 'as written' },
  dom: { html: TOKEN_ATTRIBUTE },
};
