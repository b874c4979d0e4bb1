import { escapeHtml } from './escape-html';
import { HTML_BLOCK_ATTRIBUTE, isVerbatimHtml } from './html-blocks';
import { readsOnItsOwn } from './html-reading';
import { ALERT_DOM, ALERT_MARKER_LINE } from './nodes/alert';
import { pairInlineHtml, renderInlineHtml, type Neighbours } from './inline-html';
import { markdownLexer } from './lexer';
import { withoutCheckbox } from './task-box';
import type { RendererObject, Tokens } from 'marked';

export { escapeHtml } from './escape-html';

const renderer: RendererObject = {
  // The code text as written: the line break before the closing fence is not code.
  code({ text, lang, escaped, codeBlockStyle }) {
    // Blank lines after an indented block are not part of it; for a fence the
    // lexer adds a line break after a last empty line, which is not code either.
    if (codeBlockStyle === 'indented') text = text.replace(/\n+$/, '');
    else if (text.endsWith('\n')) text = text.slice(0, -1);
    const language = (lang || '').trim().match(/^\S*/)?.[0];
    const body = escaped ? text : escapeHtml(text);
    return language
      ? `<pre><code class="language-${escapeHtml(language)}">${body}</code></pre>\n`
      : `<pre><code>${body}</code></pre>\n`;
  },

  // A bullet list of nothing but task items is the editor's task list, check states
  // included. Any other list keeps a task item's marker as text.
  list(token) {
    // An item begins with a paragraph in the editor: HTML there is read into one, as before.
    for (const item of token.items) {
      const first = withoutCheckbox(item)[0];
      if (first?.type === 'html') (first as Tokens.HTML & { opensItem?: boolean }).opensItem = true;
      // The text of a tight item is no paragraph.
      if (item.raw.includes('<')) for (const t of item.tokens) if (t.type === 'text' && 'tokens' in t) pairInlineHtml(t.tokens);
    }
    if (token.ordered || token.items.length === 0 || !token.items.every((item) => item.task)) return false;
    let body = '';
    for (const item of token.items) {
      body += `<li data-type="taskItem" data-checked="${item.checked ? 'true' : 'false'}">${this.parser.parse(withoutCheckbox(item))}</li>\n`;
    }
    return `<ul data-type="taskList">\n${body}</ul>\n`;
  },

  paragraph({ raw, tokens }) {
    if (raw.includes('<')) pairInlineHtml(tokens);
    return false;
  },

  heading({ raw, tokens }) {
    if (raw.includes('<')) pairInlineHtml(tokens);
    return false;
  },

  // Once per table rather than per cell: a hook on every cell or text costs more than the walk.
  table(token) {
    if (token.raw.includes('<')) for (const cell of [...token.header, ...token.rows.flat()]) pairInlineHtml(cell.tokens);
    return false;
  },

  // HTML blocks the editor has no node for are kept as written, whole.
  html(token) {
    const { text, block } = token;
    if (!block) return renderInlineHtml(text, token as Neighbours) ?? false;
    if ((token as { opensItem?: boolean }).opensItem) return false;
    // HTML the editor reads into its own nodes, unless it would drop part of it or leaves
    // an element open: read open, it would take the blocks after it in.
    if (!isVerbatimHtml(text) && readsOnItsOwn(text)) return false;
    return `<div ${HTML_BLOCK_ATTRIBUTE}="${escapeHtml(text.replace(/\n+$/, ''))}"></div>\n`;
  },

  // A quote whose first line is an alert marker is that alert, without the marker.
  blockquote({ raw, tokens }) {
    const alert = ALERT_MARKER_LINE.exec(raw);
    if (!alert || tokens[0]?.type !== 'paragraph') return false;
    const body = this.parser.parse(tokens).replace(/^<p>\[!\w+\][ \t]*\n?/i, '<p>').replace(/^<p><\/p>\n?/, '');
    return `<blockquote ${ALERT_DOM.kind}="${escapeHtml(alert[1])}">\n${body}</blockquote>\n`;
  },

  checkbox({ raw }) {
    return escapeHtml(raw);
  },
};

/** The page's Markdown reading with the renderer of the editor's HTML: what the token table cannot build is read through it. */
export const marked = markdownLexer;
marked.use({ renderer });

/** Document HTML for a Markdown text. Throws only when the converter itself fails. */
export function markdownToHtml(markdown: string): string {
  return marked.parse(markdown, { async: false }) as string;
}
