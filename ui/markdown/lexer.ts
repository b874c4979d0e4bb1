import { Marked } from 'marked';
import { NestingLimitedTokenizer } from './nesting-limit';
import { markdownTypes } from './nodes';

/**
 * The page's one reading of Markdown: GitHub-flavoured, a single line break is no
 * hard break, each type's own syntax (nodes/) added. Opening, pasting, the worker
 * and the rewrite kinds all lex with it; markdown-to-html.ts adds its renderer.
 */
export const markdownLexer = new Marked({ gfm: true, breaks: false });
markdownLexer.use({ extensions: markdownTypes.flatMap((type) => type.syntax ?? []) });
// Set as is, not merged: the lexer must keep handing its rules to this tokenizer.
markdownLexer.setOptions({ tokenizer: new NestingLimitedTokenizer() });
