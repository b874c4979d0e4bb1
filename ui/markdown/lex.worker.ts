// Lexes Markdown for a page that is opening a long file, so its window keeps answering.
// The marked set-up is the page's own (markdownToHtml), dialect extensions included.
import { Lexer } from 'marked';
import { marked } from './markdown-to-html';
import type { LexReply, LexRequest } from './lex-off-thread';

self.onmessage = (event: MessageEvent<LexRequest>) => {
  let reply: LexReply;
  try {
    // As the page lexes: the blocks, then the inline parts of each.
    const lexer = new Lexer(marked.defaults);
    lexer.blockTokens(event.data.source, lexer.tokens);
    for (const queued of lexer.inlineQueue) {
      lexer.state.inRawBlock = false;
      lexer.inlineTokens(queued.src, queued.tokens);
    }
    // A structured copy keeps an array's items only: the link definitions go apart.
    reply = { tokens: [...lexer.tokens], links: { ...lexer.tokens.links } };
  } catch (error) {
    reply = { error: String((error as Error)?.message ?? error) };
  }
  (self as unknown as Worker).postMessage(reply);
};
