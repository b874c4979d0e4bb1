import type { Mark } from '@tiptap/pm/model';
import type { Token, Tokens } from 'marked';

/** Helpers the token entries share. */

/** A token the table does not build; its block is kept as written. */
export class Unbuildable extends Error {}

export function unbuildable(): never {
  throw new Unbuildable();
}

/** The marks with one more inside them, as the parser adds an element's mark. */
export function withMark(marks: readonly Mark[], mark: Mark | null): readonly Mark[] {
  return mark ? mark.addToSet(marks) : marks;
}

/** The first token that is not a task box. */
export function firstContent(tokens: Token[]): number {
  return tokens.findIndex((t) => t.type !== 'checkbox');
}

/** marked's address clean-up: percent-encoded, or null when it cannot be. */
export function cleanUrl(href: string): string | null {
  try {
    return encodeURI(href).replace(/%25/g, '%');
  } catch {
    return null;
  }
}

export const CHARACTER_REFERENCE = /&(?:#\d{1,7}|#[Xx][a-fA-F0-9]{1,6}|\w+);/;

/** An attribute value that holds no character reference: the parser reads it back unchanged. */
export function plainAttribute(value: string): string {
  if (CHARACTER_REFERENCE.test(value) || value.includes('\0')) unbuildable();
  return value;
}

/**
 * An attribute value as the editor's attribute rules read it when they have no
 * reading of their own: numbers and true/false become values of those types.
 */
export function attributeValue(value: string): unknown {
  if (/^[+-]?(?:\d*\.)?\d+$/.test(value)) return Number(value);
  if (value === 'true') return true;
  if (value === 'false') return false;
  return value;
}

/** A picture's text as its alt attribute holds it. */
export function pictureText(token: Tokens.Image): string {
  const text = token.tokens ? plainText(token.tokens) : token.text;
  return plainAttribute(text);
}

export function plainText(tokens: Token[]): string {
  let out = '';
  for (const t of tokens) {
    if (t.type === 'br') out += '\n';
    else if (t.type === 'text' || t.type === 'escape' || t.type === 'codespan') {
      if ((t as Tokens.Text).escaped) unbuildable();
      out += t.text;
    } else if (['strong', 'em', 'del', 'link', 'image'].includes(t.type) && 'tokens' in t && t.tokens) out += plainText(t.tokens);
    else unbuildable();
  }
  if (out.includes('&')) unbuildable();
  return out;
}

let decoder: HTMLElement | null = null;

/**
 * Text with its character references read as the page's parser reads them in
 * marked's HTML (`&copy;`, and `&copyx;` too, as HTML does).
 */
export function decodeText(text: string): string {
  if (!text.includes('&') || !CHARACTER_REFERENCE.test(text)) return text;
  return decodeHtml(
    text
      .replace(/&(?!(?:#\d{1,7}|#[Xx][a-fA-F0-9]{1,6}|\w+);)/g, '&amp;')
      .replace(/</g, '&lt;')
      .replace(/>/g, '&gt;'),
  );
}

/** The text of HTML that holds no tags. */
export function decodeHtml(html: string): string {
  if (!html.includes('&')) return html;
  decoder ??= document.implementation.createHTMLDocument('').createElement('div');
  decoder.innerHTML = html;
  return decoder.textContent ?? '';
}
