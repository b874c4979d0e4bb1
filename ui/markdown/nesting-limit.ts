import { AnchoredTokenizer } from './anchored-tokenizer';

/**
 * How deep block quotes and lists may nest. marked lexes each level by recursion, so a few
 * KB of `>` or `- ` overflowed the stack and the whole file failed to open; past this depth
 * the rest of the line stays literal text instead. Far beyond any nesting a person writes.
 */
export const MAX_NESTING = 100;

/** The page's tokenizer: anchored rules, and containers nested no deeper than MAX_NESTING. */
export class NestingLimitedTokenizer extends AnchoredTokenizer {
  private depth = 0;

  override blockquote(src: string) {
    return this.nested(() => super.blockquote(src));
  }

  override list(src: string) {
    return this.nested(() => super.list(src));
  }

  private nested<T>(lex: () => T): T | undefined {
    if (this.depth >= MAX_NESTING) return undefined;
    this.depth++;
    try {
      return lex();
    } finally {
      this.depth--;
    }
  }
}
