import type { Token } from 'marked';
import { escapeHtml } from './escape-html';

/**
 * How inline HTML in a paragraph reaches the editor. Tags the editor has marks
 * or nodes of its own for (links, emphasis, code, pictures…) are left to them.
 * Tags it shows as they are (`<kbd>`, `<sup>`, `<span …>`…) carry their
 * written form, so the open tag is written back exactly. `<br>` carries it too.
 * Anything else (unknown or unsafe tags, comments) becomes a token that keeps
 * its text and is shown as source.
 */
export const KEPT_INLINE_TAGS = [
  'kbd', 'sup', 'sub', 'span', 'abbr', 'small', 'ins', 'cite', 'q', 'var', 'samp', 'dfn', 'time', 'bdi', 'bdo',
  'font', 'big', 'tt',
];
const KEPT = new Set(KEPT_INLINE_TAGS);
const EDITORS_OWN = new Set(['em', 'i', 'strong', 'b', 'code', 's', 'del', 'strike', 'u', 'mark', 'img', 'iframe']);

/** The attribute holding an inline tag's written open tag, or a token's whole text. */
export const OPEN_TAG_ATTRIBUTE = 'data-md-open';
export const TOKEN_ATTRIBUTE = 'data-html-token';

const TAG = /^<(\/?)([a-zA-Z][a-zA-Z0-9-]*)/;

/**
 * An open tag as written, when it is one for `tag` and holds nothing but
 * attributes; `spaces` lets white space written after it belong to it.
 */
export function openTagFor(tag: string, open: string | null, spaces = false): string | null {
  if (!open) return null;
  return new RegExp(`^<${tag}(?:\\s[^<>]*|/)?>${spaces ? '[ \\t]*' : ''}$`, 'i').test(open) ? open : null;
}

/** What an inline HTML token learnt from the tokens after it (`pairInlineHtml`). */
export interface Neighbours {
  /** The closing tag right after an open tag: the element is empty. */
  closedBy?: string;
  /** This closing tag was written with its open tag. */
  taken?: boolean;
  /** Spaces right after a `<br>`, on its line. */
  spacesAfter?: string;
  /**
   * An `<a>` or `</a>`: it opens or closes the editor's link, or is shown as source (a link
   * tag without an address, a closing tag with no link open in its stretch of text).
   */
  link?: 'open' | 'close' | 'source';
}

/**
 * Looks at each inline HTML token's neighbours before the tokens are rendered:
 * an element with nothing inside has no text for a mark to hold, so it becomes
 * one token with its closing tag; the spaces after a `<br>` go with it. `tokens`
 * is one stretch of text (a paragraph, a heading, a cell): `links` counts the
 * links open in it so far.
 */
export function pairInlineHtml(tokens: Token[] | undefined, links = { open: 0 }): void {
  if (!tokens) return;
  for (let i = 0; i < tokens.length; i++) {
    const t = tokens[i];
    if ('tokens' in t) pairInlineHtml(t.tokens, links);
    if (t.type !== 'html' || t.block) continue;
    const m = TAG.exec(t.raw);
    if (m && m[2].toLowerCase() === 'a') {
      (t as Token & Neighbours).link = linkRole(t.raw, m[1] === '/', links);
      continue;
    }
    const next = tokens[i + 1];
    if (!m || m[1] || !next) continue;
    const name = m[2].toLowerCase();
    const info = t as Token & Neighbours;
    if (name === 'br') {
      const spaces = next.type === 'text' ? /^[ \t]+(?=[^\s])/.exec(next.raw) : null;
      if (spaces) info.spacesAfter = spaces[0];
    } else if (KEPT.has(name) && next.type === 'html' && new RegExp(`^</${name}\\s*>$`, 'i').test(next.raw)) {
      info.closedBy = next.raw;
      (next as Token & Neighbours).taken = true;
    }
  }
}

/** What the editor makes of one inline HTML token, by the token alone. */
export type InlineHtmlKind =
  | { kind: 'nothing' } // a closing tag written with its open tag
  | { kind: 'token'; html: string } // shown as source
  | { kind: 'break'; html: string } // a line break that keeps its form
  | { kind: 'open' | 'close'; name: string } // a kept tag around words
  | { kind: 'link'; closing: boolean } // the editor's link, or a token: depends on the links open
  | { kind: 'own' }; // a tag the editor has a mark or node for: the HTML as it is

export function inlineHtmlKind(raw: string, neighbours: Neighbours = {}): InlineHtmlKind {
  if (neighbours.taken) return { kind: 'nothing' };
  if (neighbours.closedBy !== undefined) return { kind: 'token', html: raw + neighbours.closedBy };
  const m = TAG.exec(raw);
  if (!m) return { kind: 'token', html: raw };
  const closing = m[1] === '/';
  const name = m[2].toLowerCase();
  if (name === 'a') return { kind: 'link', closing };
  if (EDITORS_OWN.has(name)) return { kind: 'own' };
  if (name === 'br' && !closing) return { kind: 'break', html: raw + (neighbours.spacesAfter ?? '') };
  if (KEPT.has(name)) return { kind: closing ? 'close' : 'open', name };
  return { kind: 'token', html: raw };
}

/** The HTML the editor reads for one inline HTML token, or undefined to render it as it is. */
export function renderInlineHtml(raw: string, neighbours: Neighbours = {}): string | undefined {
  const html = inlineHtmlKind(raw, neighbours);
  switch (html.kind) {
    case 'nothing':
      return '';
    case 'token':
      return token(html.html);
    case 'link':
      return link(raw, html.closing, neighbours.link);
    case 'own':
      return undefined;
    case 'break':
      return `<br ${OPEN_TAG_ATTRIBUTE}="${escapeHtml(html.html)}">`;
    case 'close':
      return `</${html.name}>`;
    case 'open':
      return `<${html.name} ${OPEN_TAG_ATTRIBUTE}="${escapeHtml(raw)}">`;
  }
}

/** Whether a link tag opens or closes the editor's link, counting the links open in its stretch of text. */
function linkRole(raw: string, closing: boolean, links: { open: number }): 'open' | 'close' | 'source' {
  if (closing) {
    if (links.open === 0) return 'source';
    links.open--;
    return 'close';
  }
  if (!/\shref\s*=/i.test(raw) || /\/>$/.test(raw)) return 'source';
  links.open++;
  return 'open';
}

/** A link tag is the editor's link only with an address, and a closing tag only when one is open. */
function link(raw: string, closing: boolean, role: Neighbours['link']): string | undefined {
  // Not looked at with its neighbours: a closing tag cannot be known to close anything.
  const known = role ?? (closing ? 'source' : linkRole(raw, false, { open: 0 }));
  return known === 'source' ? token(raw) : undefined;
}

function token(raw: string): string {
  return `<span ${TOKEN_ATTRIBUTE}="${escapeHtml(raw)}"></span>`;
}
