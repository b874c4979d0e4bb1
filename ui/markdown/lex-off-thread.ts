import type { Token } from 'marked';
import { lexInParts, type LexedPart } from './lex-in-parts';

export interface LexRequest {
  source: string;
  partChars?: number;
}

/** Tokens of a part, in order; the last message of a part carries its links and revisions. */
export type LexReply = { tokens: Token[]; links?: LexedPart['links']; revised?: LexedPart['revised'] } | { done: true } | { error: string };

/** marked's tokens for a text a part at a time (see lex-in-parts); null once there is no more. */
export interface LexedParts {
  next(): Promise<LexedPart | null>;
  /** Stops lexing: the parts are no longer wanted. */
  stop(): void;
}

/**
 * Lexes `source` on a worker so a long file does not hold the page, handing its parts over as
 * they come. Where no worker runs, or it fails, the page lexes the parts not yet handed over
 * itself, one part per call.
 */
export function lexOffThread(source: string, options: { partChars?: number } = {}): LexedParts {
  const received: LexedPart[] = [];
  let handed = 0;
  let pending: LexedPart = { tokens: [], links: {}, revised: [] };
  let done = false;
  let wake: (() => void) | null = null;
  let onPage: Generator<LexedPart, void> | null = null;
  let worker: Worker | null = null;

  const notify = () => {
    const w = wake;
    wake = null;
    w?.();
  };
  const fallBack = (why: string, error: unknown) => {
    console.warn(`${why}; lexing on the page`, error);
    worker?.terminate();
    worker = null;
    pending = { tokens: [], links: {}, revised: [] };
    // The parts come out the same each time: skip those the worker handed over.
    onPage = lexInParts(source, options);
    for (let i = 0; i < handed + received.length; i++) onPage.next();
    notify();
  };

  if (typeof Worker === 'undefined') onPage = lexInParts(source, options);
  else {
    try {
      worker = new Worker(new URL('./lex.worker.ts', import.meta.url), { type: 'module' });
      worker.onmessage = (event: MessageEvent<LexReply>) => {
        const reply = event.data;
        if ('error' in reply) return fallBack('lexing on a worker failed', reply.error);
        if ('done' in reply) {
          done = true;
          worker?.terminate();
        } else {
          for (const token of reply.tokens) pending.tokens.push(token);
          if (reply.links) {
            received.push({ tokens: pending.tokens, links: reply.links, revised: reply.revised ?? [] });
            pending = { tokens: [], links: {}, revised: [] };
          }
        }
        notify();
      };
      // A worker that cannot load (a policy, a missing file) says so here.
      worker.onerror = (event) => {
        event.preventDefault();
        fallBack('the lexing worker did not start', event.message);
      };
      worker.postMessage({ source, partChars: options.partChars } satisfies LexRequest);
    } catch (error) {
      fallBack('no worker to lex on', error);
    }
  }

  return {
    async next() {
      for (;;) {
        if (received.length > 0) {
          handed++;
          return received.shift()!;
        }
        if (onPage) {
          const step = onPage.next();
          if (step.done) return null;
          handed++;
          return step.value;
        }
        if (done) return null;
        await new Promise<void>((resolve) => (wake = resolve));
      }
    },
    stop() {
      worker?.terminate();
      worker = null;
      done = true;
      onPage = null;
      received.length = 0;
      notify();
    },
  };
}
