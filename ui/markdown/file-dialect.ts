import type { Token } from 'marked';
import { markdownTypeNamed, markdownTypes } from './nodes';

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

type See = (token: Token, dialect: Dialect) => void;
type SeeText = (text: string, dialect: Dialect) => void;

let facts: { see: Map<string, See[]>; seeText: SeeText[]; inlineKeys: Set<keyof Dialect> } | undefined;

/** What each type notes of the file's forms, by the token it reads (nodes/); gathered on first use. */
function gathered(): NonNullable<typeof facts> {
  if (facts) return facts;
  const see = new Map<string, See[]>();
  const seeText: SeeText[] = [];
  const inlineKeys = new Set<keyof Dialect>();
  for (const type of markdownTypes) {
    if ('none' in type.dialect) continue;
    const reader = 'by' in type.read ? markdownTypeNamed.get(type.read.by)?.read : type.read;
    const tokens = reader && !('by' in reader) ? Object.keys(reader.block ?? {}) : [];
    const fact = type.dialect;
    if (fact.see) {
      for (const token of tokens) {
        const list = see.get(token) ?? [];
        if (!list.includes(fact.see)) list.push(fact.see);
        see.set(token, list);
      }
    }
    if (fact.seeText && !seeText.includes(fact.seeText)) {
      seeText.push(fact.seeText);
      fact.keys.forEach((key) => inlineKeys.add(key));
    }
  }
  return (facts = { see, seeText, inlineKeys });
}

/** What the file's top-level blocks show; the lexer's tokens as they are, nothing lexed again. */
export class DialectReader {
  readonly dialect: Dialect = {};

  /** Notes what a top-level token shows of the file's style; cheap: looks only at its first line. */
  see(token: Token): void {
    const seen = gathered().see.get(token.type);
    if (seen) for (const see of seen) see(token, this.dialect);
  }

  /** The block forms alone. */
  blocks(): Dialect {
    const keys = gathered().inlineKeys;
    return Object.fromEntries(Object.entries(this.dialect).filter(([key]) => !keys.has(key as keyof Dialect))) as Dialect;
  }

  /** Emphasis and hard-break forms too, from the file's text, once a new block needs them. */
  inline(text: string): Dialect {
    for (const see of gathered().seeText) see(text, this.dialect);
    return this.dialect;
  }
}
