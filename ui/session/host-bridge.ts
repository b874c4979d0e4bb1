// The page's only door to the host. Calls travel as DOM events to a relay that the host
// injects into this document (in a script world of its own) and come back the same way.
// Errors travel as values: every call settles with the host's answer or a HostError.
import { inputOrder } from './input-order';
import type { CommandArguments, CommandName, CommandResult } from './protocol';

type Reply = { id: number; ok: true; value?: unknown } | { id: number; ok: false; error: string; code?: number };

/** A call the host refused or that failed there: its text, and the system's errno (or 0). */
export class HostError extends Error {
  constructor(
    message: string,
    readonly code: number = 0,
  ) {
    super(message);
    this.name = 'HostError';
  }
}
/** `keys`: how many keys the host had handed the page when it sent the event. */
type EventMessage = { event: string; payload: unknown; keys?: number };

const pending = new Map<number, { resolve: (value: unknown) => void; reject: (error: Error) => void }>();
const listeners = new Map<string, Set<(payload: unknown) => void>>();
let nextId = 1;
let wired = false;

function wire(): void {
  if (wired) return;
  wired = true;
  document.addEventListener('tessel-reply', (event) => {
    const reply = parse<Reply>((event as CustomEvent).detail);
    if (!reply) return;
    const waiting = pending.get(reply.id);
    if (!waiting) return;
    pending.delete(reply.id);
    if (reply.ok) {
      // An answer without a value is not an empty one.
      if (!('value' in reply)) waiting.reject(new HostError('the host sent a reply without a value'));
      else waiting.resolve(reply.value);
    } else {
      waiting.reject(new HostError(reply.error, typeof reply.code === 'number' ? reply.code : 0));
    }
  });
  document.addEventListener('tessel-event', (event) => {
    const message = parse<EventMessage>((event as CustomEvent).detail);
    if (!message) return;
    const keys = typeof message.keys === 'number' ? message.keys : 0;
    if (message.event === 'input-fence') return inputOrder().pressAfter(keys);
    // The host waits to act on the page itself (a paste chosen in the menu) until the keys before it are in.
    if (message.event === 'input-sync') {
      document.dispatchEvent(new CustomEvent('tessel-keys-waiting', { detail: message.payload }));
      return inputOrder().afterKeys(keys, () => document.dispatchEvent(new CustomEvent('tessel-keys-taken', { detail: message.payload })));
    }
    // Nothing the host sends acts before the keys typed ahead of it.
    inputOrder().afterKeys(keys, () => {
      for (const handler of listeners.get(message.event) ?? []) handler(message.payload);
    });
  });
}

function parse<T>(text: unknown, fallback: T | null = null): T | null {
  if (typeof text !== 'string') return fallback;
  try {
    return JSON.parse(text) as T;
  } catch {
    return fallback;
  }
}

/** A command without required arguments may be called without them. */
type ArgumentList<C extends CommandName> = Record<never, never> extends CommandArguments<C> ? [args?: CommandArguments<C>] : [args: CommandArguments<C>];

/** Calls a host command; the answer is typed by the command table in protocol.ts. */
export function invoke<C extends CommandName>(command: C, ...[args = {} as CommandArguments<C>]: ArgumentList<C>): Promise<CommandResult<C>> {
  wire();
  const id = nextId++;
  return new Promise<CommandResult<C>>((resolve, reject) => {
    pending.set(id, { resolve: resolve as (value: unknown) => void, reject });
    document.dispatchEvent(new CustomEvent('tessel-call', { detail: JSON.stringify({ id, cmd: command, args }) }));
  });
}

// Subscribes to a host event for this window; returns the unsubscribe function.
export async function listen<T>(event: string, handler: (payload: T) => void): Promise<() => void> {
  wire();
  let handlers = listeners.get(event);
  if (!handlers) listeners.set(event, (handlers = new Set()));
  const entry = handler as (payload: unknown) => void;
  handlers.add(entry);
  await invoke('event.listen', { event });
  return () => {
    handlers!.delete(entry);
    if (handlers!.size === 0) void invoke('event.unlisten', { event }).catch(() => undefined);
  };
}
