import type { Token, Tokens } from 'marked';

/**
 * How a file writes the constructs a new block may hold, as far as its own
 * text shows it. What the file does not show stays at the converter's default.
 */
export interface Dialect {
  /** A bullet item's marker with the spaces after it: "- ", "*   ". */
  bullet?: string;
  /** An ordered item's delimiter and the spaces after it: ". ", ")  ". */
  ordered?: string;
  /** Lists without blank lines between their items. */
  tight?: boolean;
  /** Fence character and length: "~~~", "````". */
  fence?: string;
  /** ATX or setext for levels 1 and 2. */
  setext?: boolean;
  em?: '_' | '*';
  strong?: '__' | '**';
  /** Backslash or two spaces before a hard line break. */
  hardBreak?: '\\' | '  ';
}

/** What the file's top-level blocks show; the lexer's tokens as they are, nothing lexed again. */
export class DialectReader {
  readonly dialect: Dialect = {};

  /** Notes what a top-level token shows of the file's style; cheap: looks only at its first line. */
  see(token: Token): void {
    const d = this.dialect;
    if (token.type === 'list' && token.items.length > 0) {
      const m = /^ {0,3}(?:([-*+])|\d{1,9}([.)]))( +)/.exec((token as Tokens.List).raw);
      if (m && m[1] && !d.bullet) d.bullet = m[1] + m[3];
      if (m && m[2] && !d.ordered) d.ordered = m[2] + m[3];
      if (d.tight === undefined) d.tight = !(token as Tokens.List).loose;
    } else if (token.type === 'code' && !d.fence) {
      const m = /^ {0,3}(`{3,}|~{3,})/.exec(token.raw);
      if (m) d.fence = m[1];
    } else if (token.type === 'heading' && d.setext === undefined && (token as Tokens.Heading).depth <= 2) {
      d.setext = !/^ {0,3}#/.test(token.raw);
    }
  }

  /** The block forms alone. */
  blocks(): Dialect {
    const { em: _em, strong: _strong, hardBreak: _hardBreak, ...blocks } = this.dialect;
    return blocks;
  }

  /** Emphasis and hard-break forms too, from the file's text, once a new block needs them. */
  inline(text: string): Dialect {
    const d = this.dialect;
    if (d.em === undefined) {
      const underscore = /(?:^|[\s(])_[^\s_][^_\n]*?_(?=[\s).,;:!?]|$)/m.exec(text);
      const star = /(?:^|[\s(])\*[^\s*][^*\n]*?\*(?=[\s).,;:!?]|$)/m.exec(text);
      d.em = underscore && (!star || underscore.index < star.index) ? '_' : '*';
      const doubleUnderscore = /(?:^|[\s(])__[^\s_][^_\n]*?__(?=[\s).,;:!?]|$)/m.exec(text);
      const doubleStar = /(?:^|[\s(])\*\*[^\s*][^*\n]*?\*\*(?=[\s).,;:!?]|$)/m.exec(text);
      d.strong = doubleUnderscore && (!doubleStar || doubleUnderscore.index < doubleStar.index) ? '__' : '**';
      const backslash = /\S\\\n/.exec(text);
      const spaces = /\S {2,}\n/.exec(text);
      d.hardBreak = backslash && (!spaces || backslash.index < spaces.index) ? '\\' : '  ';
    }
    return d;
  }
}
