// Lexes Markdown for a page that is opening a long file, so its window keeps answering.
// The marked set-up is the page's own (lexer.ts), dialect extensions included.
import { Lexer } from 'marked';
import { markdownLexer } from './lexer';
import type { LexReply, LexRequest } from './lex-off-thread';

// The page reads each message in one go: parts small enough to stay short there.
const TOKENS_PER_MESSAGE = 1000;

self.onmessage = (event: MessageEvent<LexRequest>) => {
  const post = (reply: LexReply) => (self as unknown as Worker).postMessage(reply);
  let tokens;
  try {
    // As the page lexes: the blocks, then the inline parts of each.
    const lexer = new Lexer(markdownLexer.defaults);
    lexer.blockTokens(event.data.source, lexer.tokens);
    for (const queued of lexer.inlineQueue) {
      lexer.state.inRawBlock = false;
      lexer.inlineTokens(queued.src, queued.tokens);
    }
    tokens = lexer.tokens;
  } catch (error) {
    post({ error: String((error as Error)?.message ?? error) });
    return;
  }
  // In parts: a whole long file's tokens in one message held the page for most
  // of a second. A structured copy keeps an array's items only: the link
  // definitions go apart, with the last part.
  for (let from = 0; from === 0 || from < tokens.length; from += TOKENS_PER_MESSAGE) {
    const last = from + TOKENS_PER_MESSAGE >= tokens.length;
    post({ tokens: tokens.slice(from, from + TOKENS_PER_MESSAGE), ...(last ? { links: { ...tokens.links } } : {}) });
  }
};
