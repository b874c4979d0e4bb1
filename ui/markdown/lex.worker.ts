// Lexes Markdown for a page that is opening a long file, so its window keeps answering: a part
// at a time, so the page can show the first blocks while the rest is lexed.
// The marked set-up is the page's own (lexer.ts), dialect extensions included.
import type { LexReply, LexRequest } from './lex-off-thread';
import { lexInParts } from './lex-in-parts';

// The page reads each message in one go: parts small enough to stay short there.
const TOKENS_PER_MESSAGE = 1000;

self.onmessage = (event: MessageEvent<LexRequest>) => {
  const post = (reply: LexReply) => (self as unknown as Worker).postMessage(reply);
  try {
    for (const part of lexInParts(event.data.source, { partChars: event.data.partChars })) {
      const { tokens } = part;
      for (let from = 0; from === 0 || from < tokens.length; from += TOKENS_PER_MESSAGE) {
        const end = from + TOKENS_PER_MESSAGE >= tokens.length;
        post({ tokens: tokens.slice(from, from + TOKENS_PER_MESSAGE), ...(end ? { links: part.links, revised: part.revised } : {}) });
      }
    }
    post({ done: true });
  } catch (error) {
    post({ error: String((error as Error)?.message ?? error) });
  }
};
