import type { Token, TokensList } from 'marked';

export interface LexRequest {
  source: string;
}

/** A part of the tokens, in order; the last part carries the link definitions. */
export type LexReply = { tokens: Token[]; links?: TokensList['links'] } | { error: string };

/**
 * marked's tokens for `source`, lexed on a worker so a long file does not hold the page;
 * null where no worker can run (then the caller lexes on the page as before).
 */
export function lexOffThread(source: string): Promise<TokensList | null> {
  if (typeof Worker === 'undefined') return Promise.resolve(null);
  return new Promise((resolve) => {
    let worker: Worker;
    try {
      worker = new Worker(new URL('./lex.worker.ts', import.meta.url), { type: 'module' });
    } catch (error) {
      console.warn('no worker to lex on; lexing on the page', error);
      resolve(null);
      return;
    }
    const finish = (tokens: TokensList | null) => {
      worker.terminate();
      resolve(tokens);
    };
    const received: Token[] = [];
    worker.onmessage = (event: MessageEvent<LexReply>) => {
      const reply = event.data;
      if ('error' in reply) {
        console.warn('lexing on a worker failed; lexing on the page', reply.error);
        finish(null);
        return;
      }
      for (const token of reply.tokens) received.push(token);
      if (reply.links) finish(Object.assign(received, { links: reply.links }) as TokensList);
    };
    // A worker that cannot load (a policy, a missing file) says so here.
    worker.onerror = (event) => {
      event.preventDefault();
      console.warn('the lexing worker did not start; lexing on the page', event.message);
      finish(null);
    };
    worker.postMessage({ source } satisfies LexRequest);
  });
}
