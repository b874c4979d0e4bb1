import type { Node as ProseMirrorNode, Schema } from '@tiptap/pm/model';
import type { Token, Tokens } from 'marked';
import { freshLines, registerKind, type Context, type Line, type Links } from './block';
import { readsAs } from './meaning';
import { inlineToMarkdown } from '../node-to-markdown';
import { blockToNodes } from '../token-to-node';
import { KEPT_INLINE_TAGS } from '../inline-html';

/**
 * Inline text written again after an edit, as close to what the file held as the
 * meaning allows: the constructs the edit did not touch take back their written
 * form (a reference link, an autolink, `_em_`, an entity), and the lines break
 * where they broke, so a one-word edit changes one line. Each candidate, read
 * again, must be the edited node (up to how things are written), or read as the
 * converter's own output does; else the next plainer one is taken.
 */
export function rewriteInline(
  original: string,
  converted: string,
  tokens: Token[],
  links: Links,
  node: ProseMirrorNode,
  wrap = (t: string) => t,
): string {
  const schema = node.type.schema;
  const restored = restoreTokens(converted, tokens, schema);
  const keepsMeaning = readsAs([node], links, () => wrap(converted));
  const candidates = [
    tidy(rewrap(restored, original, true)),
    rewrap(restored, original, true),
    rewrap(restored, original, false),
    rewrap(converted, original, false),
    restored,
  ];
  for (const candidate of candidates) {
    if (candidate === converted) break;
    if (keepsMeaning(wrap(candidate))) return candidate;
  }
  return converted;
}

/**
 * The converter escapes what would start a block at the start of each piece of
 * text, also where that piece follows inline HTML or a mark mid-line (`</kbd>\+`);
 * there the escape is noise. Kept only when the meaning check needs it.
 */
function tidy(text: string): string {
  return text.replace(/(?<=[^\s\\])\\([-+=#>])/g, '$1');
}

const RESTORED = new Set(['link', 'image', 'em', 'strong', 'del', 'codespan', 'text', 'html']);

/**
 * The converter's forms of one inline token, on its own: as written mid-line and
 * at a line start (where more is escaped). Built into nodes by the token table
 * and written by the node writer, as the converted text around it was; none for
 * a token the table cannot build on its own.
 */
function convertedForms(token: Token, schema: Schema): string[] {
  // The editor's links hold no title.
  const shown = token.type === 'link' ? { ...token, title: null } : token;
  const paragraph = blockToNodes(schema, { type: 'paragraph', raw: shown.raw, text: shown.raw, tokens: [shown] } as Tokens.Paragraph)?.[0];
  if (paragraph) return [...new Set([inlineToMarkdown(paragraph, {}, false), inlineToMarkdown(paragraph)])];
  return [];
}

/**
 * The converter's form of a token whose written form may come back, the one of
 * its forms that `text` holds; undefined for the others.
 */
function formOf(token: Token, schema: Schema, text: string): string | undefined {
  if (!RESTORED.has(token.type)) return undefined;
  if (token.type === 'text' && !/[&\\]/.test(token.raw)) return undefined;
  try {
    const forms = convertedForms(token, schema);
    return forms.find((form) => form === token.raw || text.includes(form)) ?? forms[0];
  } catch {
    return undefined;
  }
}

function occurrences(text: string, part: string, from: number): number {
  let count = 0;
  for (let at = text.indexOf(part, from); at >= 0; at = text.indexOf(part, at + part.length)) count++;
  return count;
}

/** Puts each original token's text back where the converter's form of it stands, in order. */
function restoreTokens(converted: string, tokens: Token[], schema: Schema): string {
  let out = converted;
  let cursor = 0;
  const visit = (list: Token[]) => {
    const forms = list.map((token) => formOf(token, schema, out));
    list.forEach((token, k) => {
      const form = forms[k];
      if (form === undefined) return;
      // Where the edit changed this token, its form is missing from the text; a
      // later token's equal form must not be taken for it.
      const found = form ? out.indexOf(form, cursor) : -1;
      const at = found >= 0 && occurrences(out, form, cursor) >= forms.slice(k).filter((f) => f === form).length ? found : -1;
      if (form === token.raw) {
        if (at >= 0) cursor = at + form.length;
      } else if (at >= 0) {
        const raw = asBordered(token.raw, form);
        out = out.slice(0, at) + raw + out.slice(at + form.length);
        cursor = at + raw.length;
      } else if ('tokens' in token && token.tokens) {
        const before = cursor;
        visit(token.tokens);
        if (token.type === 'link') restoreReference(token as Tokens.Link, form, before);
      } else if (token.type === 'text') restoreEntities(token.raw);
    });
  };
  // A reference link whose text was edited stays a reference to its definition:
  // `[new text](href)` from the converter becomes `[new text][label]`.
  const restoreReference = (token: Tokens.Link, form: string, from: number) => {
    const label = referenceLabel(token.raw);
    const tail = form.slice(form.lastIndexOf(']('));
    if (label === undefined || !form.startsWith('[') || !tail.endsWith(')')) return;
    const end = out.indexOf(tail, Math.max(from, cursor));
    const start = end < 0 ? -1 : openingBracket(out, end);
    if (start < from) return;
    const reference = `${out.slice(start, end)}][${label}]`;
    out = out.slice(0, start) + reference + out.slice(end + tail.length);
    cursor = start + reference.length;
  };
  // Character references in a text the edit changed: each back where its character stands.
  const restoreEntities = (raw: string) => {
    for (const [entity] of raw.matchAll(/&(?:#\d{1,7}|#x[0-9a-f]{1,6}|[a-z][a-z0-9]{1,31});/gi)) {
      const decoded = decodeEntity(entity);
      if (decoded === entity) continue;
      const at = out.indexOf(decoded, cursor);
      if (at < 0) continue;
      out = out.slice(0, at) + entity + out.slice(at + decoded.length);
      cursor = at + entity.length;
    }
  };
  visit(tokens);
  return out;
}

/**
 * A token's text to stand where its converted form stood: without the white space
 * at either end that the form lacks (a paragraph's text ends trimmed), which the
 * text around the form already holds.
 */
function asBordered(raw: string, form: string): string {
  let from = 0;
  let to = raw.length;
  if (!/^[ \t\n]/.test(form)) while (from < to && /[ \t\n]/.test(raw[from])) from++;
  if (!/[ \t\n]$/.test(form)) while (to > from && /[ \t\n]/.test(raw[to - 1])) to--;
  return raw.slice(from, to);
}

/** The label a reference link refers by (`[t][label]`, `[label][]`, `[label]`); undefined for an inline link. */
function referenceLabel(raw: string): string | undefined {
  if (raw.endsWith(')')) return undefined;
  const full = /\]\[((?:[^\\\]]|\\.)+)\]$/.exec(raw);
  if (full) return full[1];
  const own = /^\[((?:[^\\\]]|\\.)+)\](?:\[\])?$/.exec(raw);
  return own ? own[1] : undefined;
}

/** Where the unescaped `[` that the `]` at `close` ends stands, or -1. */
function openingBracket(text: string, close: number): number {
  let depth = 0;
  for (let i = close - 1; i >= 0; i--) {
    const ch = text[i];
    if (ch !== '[' && ch !== ']') continue;
    let slashes = 0;
    while (text[i - 1 - slashes] === '\\') slashes++;
    if (slashes % 2 === 1) continue;
    if (ch === ']') depth++;
    else if (depth === 0) return i;
    else depth--;
  }
  return -1;
}

function decodeEntity(entity: string): string {
  const area = document.createElement('textarea');
  area.innerHTML = entity;
  return area.value;
}

/** Tags of inline HTML the editor keeps around its words: a word with them or without is matched as one word. */
const KEPT_INLINE_TAG = new RegExp(`</?(?:${[...KEPT_INLINE_TAGS, 'wbr'].join('|')})\\b[^>]*>`, 'gi');

/**
 * Starts of a line that would make it something else than paragraph text. An
 * inline tag the editor keeps (`<kbd>`) or a line break tag cannot begin an HTML
 * block inside a paragraph.
 */
const LINE_START_TAGS = [...KEPT_INLINE_TAGS, 'br', 'wbr'];
// One or two backticks or tildes open a code span or nothing: a fence takes three.
const RISKY_LINE_START = new RegExp(`^(?:[-+*#>=|:]|\`{3}|~{3}|\\d+[.)]|<(?!/?(?:${LINE_START_TAGS.join('|')})[\\s/>]))`, 'i');

/**
 * The text with a soft line break after each word that ended a line of the
 * original, words matched in order. `loose` also matches words that differ only
 * by backslash escapes or inline HTML tags, and keeps the original's form of them.
 */
function rewrap(text: string, original: string, loose: boolean): string {
  const originalLines = original.split('\n');
  if (originalLines.length < 2 && !loose) return text;
  const old: string[] = [];
  const endsLine: boolean[] = [];
  // The white space the original has after each word on its line ("One.  Two").
  const gapAfter: string[] = [];
  // The indentation of a line after the first, before the word that begins it.
  const indentBefore: string[] = [];
  originalLines.forEach((line, i) => {
    const parts = line.trim().split(/([ \t]+)/);
    const indent = i > 0 ? /^[ \t]*/.exec(line)![0] : '';
    for (let k = 0; k < parts.length; k += 2) {
      if (!parts[k]) continue;
      old.push(parts[k]);
      endsLine.push(false);
      gapAfter.push(parts[k + 1] ?? '');
      indentBefore.push(k === 0 ? indent : '');
    }
    if (old.length > 0 && parts[0]) endsLine[endsLine.length - 1] = true;
  });
  // Words of the new text; a separator is a single space (free to become a line
  // break) or fixed (a hard break, or a line break already there).
  const words: string[] = [];
  const seps: string[] = [];
  text.split('\n').forEach((line, i, all) => {
    const m = /^(.*?)( *)$/.exec(line)!;
    const parts = m[1].split(' ');
    if (i > 0) seps[words.length - 1] = `${seps[words.length - 1] ?? ''}\n`;
    parts.forEach((w, k) => {
      words.push(w);
      seps.push(k < parts.length - 1 ? ' ' : i < all.length - 1 ? m[2] : m[2]);
    });
  });
  if (words.length * old.length > 4_000_000) return text;
  const key = (w: string) => (loose ? w.replace(KEPT_INLINE_TAG, '').replace(/\\(.)/g, '$1') : w);
  const n = words.length;
  const m = old.length;
  // Longest common subsequence of the two word lists.
  const table: Uint32Array[] = Array.from({ length: n + 1 }, () => new Uint32Array(m + 1));
  for (let i = n - 1; i >= 0; i--) {
    const ki = key(words[i]);
    for (let j = m - 1; j >= 0; j--) {
      table[i][j] = ki !== '' && ki === key(old[j]) ? table[i + 1][j + 1] + 1 : Math.max(table[i + 1][j], table[i][j + 1]);
    }
  }
  const out = [...words];
  const matchOf = new Array<number>(n).fill(-1);
  const matched = new Array<boolean>(m).fill(false);
  for (let i = 0, j = 0; i < n && j < m; ) {
    if (words[i] !== '' && key(words[i]) === key(old[j])) {
      if (loose) out[i] = old[j];
      matchOf[i] = j;
      matched[j] = true;
      i++;
      j++;
    } else if (table[i + 1][j] >= table[i][j + 1]) i++;
    else j++;
  }
  // A line breaks before a word that began one, or else after a word that
  // ended one when the word after that is gone: words typed at the end of a
  // line stay on it.
  const breaks = (i: number) => {
    const next = matchOf[i + 1];
    if (next > 0 && endsLine[next - 1]) return true;
    const here = matchOf[i];
    return here >= 0 && endsLine[here] && here + 1 < m && !matched[here + 1];
  };
  let result = '';
  for (let i = 0; i < n; i++) {
    result += out[i];
    if (i === n - 1) break;
    const sep = seps[i];
    const canBreak = sep === ' ' && out[i] !== '' && out[i + 1] !== '' && !RISKY_LINE_START.test(out[i + 1]) && breaks(i);
    const here = matchOf[i];
    const sameGap = sep === ' ' && here >= 0 && matchOf[i + 1] === here + 1 && !endsLine[here];
    const gap = canBreak ? '\n' : sameGap ? gapAfter[here] : sep;
    result += gap.endsWith('\n') && matchOf[i + 1] >= 0 ? gap + indentBefore[matchOf[i + 1]] : gap;
  }
  return result;
}

function inlineTokens(token: Token): Token[] {
  return ('tokens' in token && token.tokens) || [];
}

function writeParagraph(source: { lines: string[]; token: Token }, node: ProseMirrorNode, context: Context): Line[] {
  const original = source.lines.join('\n');
  let text = withBreakForms(context.fresh(node), source.lines);
  text = rewriteInline(original, text, inlineTokens(source.token), context.links, node);
  text = withAlertMarker(text, original, context.links);
  return text.split('\n').map((line, i) => (source.lines[i] === line ? { text: line, from: i } : { text: line }));
}

/** How each hard break of the lines is written: a backslash (with the spaces before it) or two spaces or more. */
function breakForms(lines: string[]): string[] {
  const forms: string[] = [];
  for (const line of lines.slice(0, -1)) {
    const m = / *(\\+)$|( {2,})$/.exec(line);
    if (m?.[2]) forms.push(m[2]);
    else if (m && m[1].length % 2 === 1) forms.push(m[0]);
  }
  return forms;
}

/**
 * The converter writes every hard break as two spaces: each takes back the form of
 * the break at its place in the original; breaks beyond the original's take the
 * form of its last.
 */
function withBreakForms(converted: string, lines: string[]): string {
  const forms = breakForms(lines);
  if (forms.length === 0) return converted;
  let k = 0;
  return converted.replace(/ {2,}\n/g, () => `${forms[Math.min(k++, forms.length - 1)]}\n`);
}

const ALERT_MARKER = /^\[!(?:NOTE|TIP|IMPORTANT|WARNING|CAUTION)\]/i;
// Not before what would make the bare marker a link or a link definition.
const ESCAPED_ALERT_MARKER = /^\\\[(!(?:NOTE|TIP|IMPORTANT|WARNING|CAUTION))\\\](?![([:])/i;

/**
 * A GitHub alert's marker written as the file wrote it: the converter escapes its
 * brackets, which no other renderer reads as an alert. Only where no link definition
 * makes the bare marker a link.
 */
function withAlertMarker(text: string, original: string, links: Links): string {
  const marker = ALERT_MARKER.exec(original)?.[0];
  const escaped = ESCAPED_ALERT_MARKER.exec(text);
  if (!marker || !escaped || links[escaped[1].toLowerCase()]) return text;
  return `[${escaped[1]}]${text.slice(escaped[0].length)}`;
}

registerKind('inline', {
  write: (source, node, context) => (node.type.name === 'paragraph' ? writeParagraph(source, node, context) : undefined),
});

const ATX = /^( {0,3}#{1,6}(?:[ \t]+|$))(.*?)((?:[ \t]+#+)?[ \t]*)$/;
const UNDERLINE = /^ {0,3}(=+|-+)[ \t]*$/;

registerKind('heading', {
  write(source, node, context) {
    const token = source.token as Tokens.Heading;
    const converted = context.fresh(node);
    const m = /^#{1,6} (.*)$/s.exec(converted);
    if (!m) return undefined;
    const level = node.attrs.level as number;
    const setext = source.lines.length > 1 && UNDERLINE.test(source.lines[source.lines.length - 1]);
    if (setext && level <= 2) {
      const original = source.lines.slice(0, -1).join('\n');
      const underline = token.depth === level ? source.lines[source.lines.length - 1] : (level === 1 ? '=' : '-').repeat(3);
      const text = rewriteInline(original, m[1], token.tokens, context.links, node, (t) => `${t}\n${underline}`);
      return [...text.split('\n'), underline].map((line, i) => (source.lines[i] === line ? { text: line, from: i } : { text: line }));
    }
    const atx = ATX.exec(source.lines[0]);
    if (!atx || source.lines.length !== 1) return freshLines(node, context);
    const open = token.depth === level ? atx[1] : `${'#'.repeat(level)} `;
    const close = token.depth === level ? atx[3] : '';
    const text = rewriteInline(atx[2], m[1], token.tokens, context.links, node, (t) => open + t + close);
    const line = open + text + close;
    return [line === source.lines[0] ? { text: line, from: 0 } : { text: line }];
  },
});
