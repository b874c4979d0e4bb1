import type { Token, TokenizerAndRendererExtension, Tokens } from 'marked';
import { escapeHtml } from './escape-html';


/** The attributes the footnotes' HTML and their views share. */
export const FOOTNOTE_DOM = { definition: 'data-footnote', reference: 'data-footnote-ref' } as const;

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
 * The lines of `src`, found only as far as they are asked for: splitting the whole rest of the
 * file at every definition made a file of many definitions take time by the square of their number.
 */
class Lines {
  private readonly starts = [0];

  constructor(private readonly src: string) {}

  /** Line `i`, or undefined past the last. */
  at(i: number): string | undefined {
    while (this.starts.length <= i + 1) {
      const last = this.starts[this.starts.length - 1];
      if (last > this.src.length) return undefined;
      const end = this.src.indexOf('\n', last);
      this.starts.push(end < 0 ? this.src.length + 1 : end + 1);
    }
    const start = this.starts[i];
    return start > this.src.length ? undefined : this.src.slice(start, this.starts[i + 1] - 1);
  }

  /** Where line `i` starts; past the end when there is no such line. */
  start(i: number): number {
    this.at(i);
    return this.starts[i] ?? this.src.length + 1;
  }
}

/**
 * The lines of a GitHub footnote definition: its first line after the label,
 * then lines indented by four spaces or a tab (blank lines between them
 * included), or lines that continue its paragraph lazily.
 */
function definitionBody(lines: Lines, open: string): { body: string[]; consumed: number } {
  const body = [lines.at(0)!.slice(open.length)];
  let i = 1;
  for (let line = lines.at(i); line !== undefined; line = lines.at(i)) {
    if (INDENTED.test(line)) {
      body.push(line.replace(INDENTED, ''));
      i++;
    } else if (line.trim() === '') {
      let j = i;
      while (lines.at(j) !== undefined && lines.at(j)!.trim() === '') j++;
      const next = lines.at(j);
      if (next === undefined || !INDENTED.test(next)) break;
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
  const { body, consumed } = definitionBody(new Lines(text), m[0]);
  return consumed === text.split('\n').length ? { open: m[0], body } : undefined;
}

/** `[^label]: text`, a footnote's definition. */
export const footnoteDefinition: TokenizerAndRendererExtension = {
  name: 'footnoteDefinition',
  level: 'block',
  tokenizer(src): FootnoteDefinitionToken | undefined {
    const m = DEFINITION.exec(src);
    if (!m) return undefined;
    const lines = new Lines(src);
    const { body, consumed } = definitionBody(lines, m[0]);
    // Its lines, with the line break after the last when more follows.
    const raw = src.slice(0, Math.min(src.length, lines.start(consumed)));
    return { type: 'footnoteDefinition', raw, label: m[1], tokens: this.lexer.blockTokens(body.join('\n')) };
  },
  renderer(token) {
    const { label, tokens } = token as FootnoteDefinitionToken;
    return `<div ${FOOTNOTE_DOM.definition}="${escapeHtml(label)}">${this.parser.parse(tokens)}</div>\n`;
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
    return `<sup ${FOOTNOTE_DOM.reference}="${escapeHtml(label)}">${escapeHtml(label)}</sup>`;
  },
};
