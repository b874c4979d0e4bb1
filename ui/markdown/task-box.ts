import type { Token, Tokens } from 'marked';

/** The item's tokens without the checkbox token the lexer put in front of its text. */
export function withoutCheckbox(item: Tokens.ListItem): Token[] {
  const [first, ...rest] = item.tokens;
  if (!first) return item.tokens;
  if (first.type === 'checkbox') return rest;
  if ((first.type === 'paragraph' || first.type === 'text') && 'tokens' in first && first.tokens?.[0]?.type === 'checkbox') {
    return [{ ...first, tokens: first.tokens.slice(1) } as Token, ...rest];
  }
  return item.tokens;
}
