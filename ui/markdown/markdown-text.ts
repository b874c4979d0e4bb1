/** Text in the forms Markdown reads back as the same text; shared by the two writers. */
import { escapeHtml } from './escape-html';

/**
 * The escapes, in order: the backslash first so later escapes are not doubled.
 * Those marked true matter only where a line begins (list items, headings,
 * quotes, setext underlines); the "=" rule has a form for each place.
 */
const ESCAPES: [RegExp, string, boolean?][] = [
  [/\\/g, '\\\\'],
  [/\*/g, '\\*'],
  [/^-/g, '\\-', true],
  [/^\+(?=[ \t]|$)/g, '\\+', true],
  [/^=|=(?==)/g, '\\=', true], // setext underline, and "==" opening a highlight
  [/=(?==)/g, '\\=', false],
  [/^(#{1,6})(?=[ \t]|$)/g, '\\$1', true],
  [/`/g, '\\`'],
  [/~/g, '\\~'], // strikethrough, and "~~~" fences
  [/\[/g, '\\['],
  [/\]/g, '\\]'],
  [/^>/g, '\\>', true],
  [/_/g, '\\_'], // undone below between letters and digits, where "_" never delimits
  [/^(\d+)([.)])(?=[ \t]|$)/g, '$1\\$2', true], // ordered list items, "1." and "1)"
  [/<(?=\S)/g, '\\<'], // raw HTML, autolinks
  [/&(?=#?[0-9A-Za-z]+;)/g, '\\&'], // character references
  [/\$(?=[^\n]*\$)/g, '\\$'], // math: no two dollars on a line
  // bare addresses that GitHub's dialect would make links of
  [/\b(https?|ftp):\/\//gi, '$1\\://'],
  [/\b(www)\./gi, '$1\\.'],
  [/(?<=\S)@(?=[A-Za-z0-9_-]+\.[A-Za-z0-9])/g, '\\@'],
];

const LINE_START_ESCAPES = ESCAPES.filter(([, , lineStart]) => lineStart !== false);
const INLINE_ESCAPES = ESCAPES.filter(([, , lineStart]) => lineStart !== true);

/**
 * Plain text escaped so our reader (and GitHub's dialect) reads it back as the
 * same plain text. `atLineStart` false leaves out the escapes that only matter
 * where a line begins.
 */
export function escapeText(text: string, atLineStart = true): string {
  const escapes = atLineStart ? LINE_START_ESCAPES : INLINE_ESCAPES;
  const escaped = escapes.reduce((acc, [pattern, replacement]) => acc.replace(pattern, replacement), text);
  return escaped.replace(/(?<=[\p{L}\p{N}])\\_(?=[\p{L}\p{N}])/gu, '_');
}

/** Every line but the first, when it holds anything, indented by `width` spaces. */
export function indentLines(text: string, width: number): string {
  return text.replace(/\n(?=[^\n])/g, `\n${' '.repeat(width)}`);
}

export function cleanAttribute(value: string | null): string {
  return value ? value.replace(/(\n+\s*)+/g, '\n') : '';
}

export function escapeDestination(destination: string): string {
  const escaped = destination.replace(/([<>()])/g, '\\$1');
  return escaped.includes(' ') ? `<${escaped}>` : escaped;
}

/** A fence for code text: the file's fence character and length, longer than any fence line inside. */
export function fenceFor(text: string, fence = '```'): string {
  const char = fence[0];
  let longest = 0;
  for (const m of text.matchAll(char === '`' ? /^`{3,}/gm : /^~{3,}/gm)) longest = Math.max(longest, m[0].length);
  return char.repeat(Math.max(longest + 1, fence.length));
}

/**
 * A picture's description. Escaped brackets that look like a link inside it are
 * read as one by marked, so there they are written as character references.
 */
export function escapeAlt(alt: string, escape: (text: string) => string = escapeText): string {
  const escaped = escape(alt);
  return alt.includes('](') ? escaped.replace(/\\\[/g, '&#91;').replace(/\\\]/g, '&#93;') : escaped;
}

export interface Picture {
  src: string;
  alt: string;
  title: string | null;
  width: string | null;
}

/** A picture as Markdown, or as `<img>` when it has a set width Markdown cannot hold. */
export function pictureMarkdown({ src, alt, title, width }: Picture, escape: (text: string) => string = escapeText): string {
  if (!src) return '';
  if (width) return `<img src="${escapeHtml(src)}"${alt ? ` alt="${escapeHtml(alt)}"` : ''} width="${escapeHtml(width)}">`;
  const cleanTitle = cleanAttribute(title);
  const titlePart = cleanTitle ? ` "${cleanTitle.replace(/"/g, '\\"')}"` : '';
  return `![${escapeAlt(cleanAttribute(alt), escape)}](${escapeDestination(src)}${titlePart})`;
}

/** An embedded page, written as the HTML the editor reads back into an embed. */
export function embedHtml(src: string, width: string | null, height: string | null): string {
  if (!src) return '';
  const size = (width ? ` width="${escapeHtml(width)}"` : '') + (height ? ` height="${escapeHtml(height)}"` : '');
  return `<iframe src="${escapeHtml(src)}"${size} frameborder="0" allowfullscreen referrerpolicy="strict-origin-when-cross-origin"></iframe>`;
}
