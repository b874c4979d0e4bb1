import { escapeHtml } from './escape-html';
import { footnoteDefinition, footnoteReference } from './footnote-syntax';
import { HTML_BLOCK_ATTRIBUTE, isVerbatimHtml } from './html-blocks';
import { pairInlineHtml, renderInlineHtml, type Neighbours } from './inline-html';
import { startOfMarkers } from './inline-start';
import { NestingLimitedTokenizer } from './nesting-limit';
import { withoutCheckbox } from './task-box';
import { Marked, type RendererObject, type Token, type TokenizerAndRendererExtension, type Tokens } from 'marked';

export { escapeHtml } from './escape-html';

const WIKILINK = /^\[\[([^[\]]+)\]\]/;
const HIGHLIGHT = /^==(?=\S)([^\n=]*?\S)==/;

/**
 * True when a code span that opens before `end` runs into the closing delimiter,
 * the last two characters of `src[0, end)`: code spans bind tighter than our
 * delimiters, so such a match would split one.
 */
function cutsCodeSpan(src: string, end: number): boolean {
  const runs = /`+/g;
  let m: RegExpExecArray | null;
  while ((m = runs.exec(src)) !== null && m.index < end) {
    if (m.index > 0 && src[m.index - 1] === '\\') continue; // escaped: literal
    const fence = m[0];
    const closer = new RegExp(`(?<!\`)${fence}(?!\`)`, 'g');
    closer.lastIndex = m.index + fence.length;
    const close = closer.exec(src);
    if (!close) continue; // an unmatched run is literal text
    if (close.index + fence.length > end - 2) return true;
    runs.lastIndex = close.index + fence.length;
  }
  return false;
}

/** True when `text` ends in an odd run of backslashes (its last character is escaped). */
function endsEscaped(text: string): boolean {
  let n = 0;
  for (let i = text.length - 1; i >= 0 && text[i] === '\\'; i--) n++;
  return n % 2 === 1;
}

/** The previous token is text that ends with `ch`: we would start inside a run of it. */
function followsRun(tokens: Token[], ch: string): boolean {
  const last = tokens[tokens.length - 1];
  return last !== undefined && last.type === 'text' && last.raw.endsWith(ch);
}

interface WikilinkToken extends Tokens.Generic {
  type: 'wikilink';
  raw: string;
  target: string;
  /** The text shown, from `[[Target|shown]]`; the target when none is given. */
  label?: string;
}

interface HighlightToken extends Tokens.Generic {
  type: 'highlight';
  raw: string;
  text: string;
  tokens: Token[];
}

const wikilink: TokenizerAndRendererExtension = {
  name: 'wikilink',
  level: 'inline',
  // Also where a highlight or a footnote reference may begin: one search per step for all.
  start: startOfMarkers,
  tokenizer(src: string): WikilinkToken | undefined {
    const m = WIKILINK.exec(src);
    if (!m || endsEscaped(m[1]) || cutsCodeSpan(src, m[0].length)) return undefined;
    const bar = m[1].indexOf('|');
    if (bar < 0) return { type: 'wikilink', raw: m[0], target: m[1].trim() };
    const target = m[1].slice(0, bar).trim();
    const label = m[1].slice(bar + 1).trim();
    if (!target || !label) return { type: 'wikilink', raw: m[0], target: m[1].trim() };
    return { type: 'wikilink', raw: m[0], target, label };
  },
  renderer(token) {
    const { target, label } = token as WikilinkToken;
    return `<a class="wikilink" data-target="${escapeHtml(target)}" href="#">${escapeHtml(label ?? target)}</a>`;
  },
};

const highlight: TokenizerAndRendererExtension = {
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
    if (!isVerbatimHtml(text) || (token as { opensItem?: boolean }).opensItem) return false;
    return `<div ${HTML_BLOCK_ATTRIBUTE}="${escapeHtml(text.replace(/\n+$/, ''))}"></div>\n`;
  },

  checkbox({ raw }) {
    return escapeHtml(raw);
  },
};

/** The page's one Markdown converter: GitHub-flavoured, single line breaks are not hard breaks. */
export const marked = new Marked({ gfm: true, breaks: false });
marked.use({ extensions: [wikilink, highlight, footnoteDefinition, footnoteReference], renderer });
// Set as is, not merged: the lexer must keep handing its rules to this tokenizer.
marked.setOptions({ tokenizer: new NestingLimitedTokenizer() });

/** Document HTML for a Markdown text. Throws only when the converter itself fails. */
export function markdownToHtml(markdown: string): string {
  return marked.parse(markdown, { async: false }) as string;
}
