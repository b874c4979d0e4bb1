import type { Token, TokenizerAndRendererExtension, Tokens } from 'marked';
import { escapeHtml } from './escape-html';


export interface FootnoteDefinitionToken extends Tokens.Generic {
  type: 'footnoteDefinition';
  raw: string;
  label: string;
  tokens: Token[];
}

export interface FootnoteReferenceToken extends Tokens.Generic {
  type: 'footnoteReference';
  raw: string;
  label: string;
}

const DEFINITION = /^ {0,3}\[\^([^\]\s`]+)\]:[ \t]*/;
const REFERENCE = /^\[\^([^\]\s`]+)\](?!:)/;
const INDENTED = /^(?: {4}|\t)/;
/** Line starts that end a definition's paragraph rather than continue it lazily. */
const BLOCK_START = /^ {0,3}(?:[-+*>#|<]|\d{1,9}[.)]|\[\^|```|~~~)/;

/**
 * The lines of a GitHub footnote definition: its first line after the label,
 * then lines indented by four spaces or a tab (blank lines between them
 * included), or lines that continue its paragraph lazily.
 */
function definitionBody(src: string, open: string): { body: string[]; consumed: number } {
  const lines = src.split('\n');
  const body = [lines[0].slice(open.length)];
  let i = 1;
  while (i < lines.length) {
    const line = lines[i];
    if (INDENTED.test(line)) {
      body.push(line.replace(INDENTED, ''));
      i++;
    } else if (line.trim() === '') {
      let j = i;
      while (j < lines.length && lines[j].trim() === '') j++;
      if (j >= lines.length || !INDENTED.test(lines[j])) break;
      for (; i < j; i++) body.push('');
    } else if (body[body.length - 1].trim() !== '' && !BLOCK_START.test(line)) {
      body.push(line);
      i++;
    } else break;
  }
  return { body, consumed: i };
}

/**
 * A definition's text split as the tokenizer reads it: the label with the
 * spaces after it, and one body line per line of the text (indentation taken off).
 */
export function splitDefinition(text: string): { open: string; body: string[] } | undefined {
  const m = DEFINITION.exec(text);
  if (!m) return undefined;
  const { body, consumed } = definitionBody(text, m[0]);
  return consumed === text.split('\n').length ? { open: m[0], body } : undefined;
}

/** `[^label]: text`, a footnote's definition. */
export const footnoteDefinition: TokenizerAndRendererExtension = {
  name: 'footnoteDefinition',
  level: 'block',
  tokenizer(src): FootnoteDefinitionToken | undefined {
    const m = DEFINITION.exec(src);
    if (!m) return undefined;
    const { body, consumed } = definitionBody(src, m[0]);
    const lines = src.split('\n');
    const raw = lines.slice(0, consumed).join('\n') + (consumed < lines.length ? '\n' : '');
    return { type: 'footnoteDefinition', raw, label: m[1], tokens: this.lexer.blockTokens(body.join('\n')) };
  },
  renderer(token) {
    const { label, tokens } = token as FootnoteDefinitionToken;
    return `<div data-footnote="${escapeHtml(label)}">${this.parser.parse(tokens)}</div>\n`;
  },
};

/** `[^label]`, a reference to a footnote. */
export const footnoteReference: TokenizerAndRendererExtension = {
  name: 'footnoteReference',
  level: 'inline',
  // Where one may begin is found by the wikilink's start hook, shared by all three.
  tokenizer(src): FootnoteReferenceToken | undefined {
    const m = REFERENCE.exec(src);
    if (!m) return undefined;
    return { type: 'footnoteReference', raw: m[0], label: m[1] };
  },
  renderer(token) {
    const { label } = token as FootnoteReferenceToken;
    return `<sup data-footnote-ref="${escapeHtml(label)}">${escapeHtml(label)}</sup>`;
  },
};
