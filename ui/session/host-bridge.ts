// The page's only door to the host. Calls travel as DOM events to a relay that the host
// injects into this document (in a script world of its own) and come back the same way.
// Errors travel as values: every call settles with the host's answer or a HostError.
import { inputOrder } from './input-order';
import { isErrorKind, type CommandArguments, type CommandName, type CommandResult, type ErrorKind, type EventName, type HostFailure, type PageEventTable } from './protocol';

type Reply = { id: number; ok: true; value?: unknown } | { id: number; ok: false; error?: unknown };

/** A call the host refused or that failed there: why (its kind), the system's errno (or 0), the host's detail. */
export class HostError extends Error {
  readonly kind: ErrorKind;
  readonly code: number;
  readonly detail: string;
  /** Where a file's previous content is kept, after a save that failed and could not be undone. */
  readonly backup: string | null;

  constructor(failure: HostFailure) {
    super(failure.detail || failure.kind);
    this.name = 'HostError';
    this.kind = failure.kind;
    this.code = failure.code;
    this.detail = failure.detail;
    this.backup = failure.backup ?? null;
  }
}

/** The failure the host sent (a reply's or an event's), whatever shape reached us; one we
 *  cannot read is the host's own fault. */
export function hostErrorOf(error: unknown): HostError {
  return new HostError(hostFailure(error));
}

function hostFailure(error: unknown): HostFailure {
  const failure = (typeof error === 'object' && error !== null ? error : {}) as Partial<Record<keyof HostFailure, unknown>>;
  return {
    kind: isErrorKind(failure.kind) ? failure.kind : 'internal',
    code: typeof failure.code === 'number' ? failure.code : 0,
    detail: typeof failure.detail === 'string' ? failure.detail : '',
    ...(typeof failure.backup === 'string' ? { backup: failure.backup } : {}),
  };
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
      if (!('value' in reply)) waiting.reject(new HostError({ kind: 'internal', code: 0, detail: 'the host sent a reply without a value' }));
      else waiting.resolve(reply.value);
    } else {
      waiting.reject(hostErrorOf(reply.error));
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

/** Subscribes to a host event for this window; returns the unsubscribe function. The payload
 *  is typed by the event table, but it comes from outside: handlers check what they use. */
export async function listen<E extends EventName>(event: E, handler: (payload: PageEventTable[E] | undefined) => void): Promise<() => void> {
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
