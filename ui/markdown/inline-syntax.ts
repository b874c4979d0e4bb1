import type { Token } from 'marked';

/** What the lexer extensions for inline constructs share. */

/**
 * True when a code span that opens before `end` runs into the closing delimiter,
 * the last two characters of `src[0, end)`: code spans bind tighter than our
 * delimiters, so such a match would split one.
 */
export function cutsCodeSpan(src: string, end: number): boolean {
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
export function endsEscaped(text: string): boolean {
  let n = 0;
  for (let i = text.length - 1; i >= 0 && text[i] === '\\'; i--) n++;
  return n % 2 === 1;
}

/** The previous token is text that ends with `ch`: we would start inside a run of it. */
export function followsRun(tokens: Token[], ch: string): boolean {
  const last = tokens[tokens.length - 1];
  return last !== undefined && last.type === 'text' && last.raw.endsWith(ch);
}

