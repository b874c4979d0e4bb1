// A stand-in for the native host, speaking the page's real channel: it answers
// 'tessel-call' events with 'tessel-reply' events and sends 'tessel-event's to
// subscribers. Files live in memory. Browser tests set it up before the page loads
// (`window.hostSetup`, through an init script) and inspect it as `window.host`.

import type { CommandName } from '../session/protocol';

export interface HostSetup {
  files?: Record<string, string>;
  /** The window-init record, handed out once; undefined means none is pending. */
  init?: { kind: string; path: string | null; markdown?: string | null; reason?: string };
  /** Answers for the dialogs, taken in order: a path, null (cancelled) or { error }. */
  dialogs?: Array<string | null | { error: string }>;
  /** Commands that fail with this error text. */
  failures?: Record<string, string>;
}

export interface HostCall {
  cmd: string;
  args: Record<string, unknown>;
}

export interface StandInHost {
  files: Record<string, string>;
  calls: HostCall[];
  dialogs: NonNullable<HostSetup['dialogs']>;
  failures: Record<string, string>;
  listening: Set<string>;
  /** Commands whose answers wait until `release(cmd)`. */
  held: Map<string, Array<() => void>>;
  hold(cmd: string): void;
  release(cmd: string): void;
  emit(event: string, payload: unknown): boolean;
  callsOf(cmd: string): Record<string, unknown>[];
}

declare global {
  interface Window {
    hostSetup?: HostSetup;
    host: StandInHost;
  }
}

const setup = window.hostSetup ?? {};
let init = setup.init ?? null;

const host: StandInHost = {
  files: { ...(setup.files ?? {}) },
  calls: [],
  dialogs: [...(setup.dialogs ?? [])],
  failures: { ...(setup.failures ?? {}) },
  listening: new Set(),
  held: new Map(),
  hold(cmd) {
    if (!this.held.has(cmd)) this.held.set(cmd, []);
  },
  release(cmd) {
    const waiting = this.held.get(cmd) ?? [];
    this.held.delete(cmd);
    for (const answer of waiting) answer();
  },
  emit(event, payload) {
    if (!this.listening.has(event)) return false;
    document.dispatchEvent(new CustomEvent('tessel-event', { detail: JSON.stringify({ event, payload }) }));
    return true;
  },
  callsOf(cmd) {
    return this.calls.filter((call) => call.cmd === cmd).map((call) => call.args);
  },
};
window.host = host;

// Errors carry the errno the real host would send beside the text: "(os error N)" gives N.
class HostError extends Error {
  get code(): number {
    return Number(/\(os error (\d+)\)$/.exec(this.message)?.[1] ?? 0);
  }
}

// Typed by the page's command table, so a case for a name the host does not have fails to build.
function answer(cmd: CommandName, args: Record<string, unknown>): unknown {
  const failure = host.failures[cmd];
  if (failure !== undefined) throw new HostError(failure);
  const path = String(args.path ?? '');
  switch (cmd) {
    case 'read_file':
      if (!(path in host.files)) throw new HostError('No such file or directory (os error 2)');
      return host.files[path];
    case 'write_file':
      if (args.create_new === true && path in host.files) throw new HostError('File exists (os error 17)');
      host.files[path] = String(args.content);
      return null;
    case 'rename_file': {
      const from = String(args.from);
      const to = String(args.to);
      if (!(from in host.files)) throw new HostError('No such file or directory (os error 2)');
      if (to in host.files) throw new HostError('File exists (os error 17)');
      host.files[to] = host.files[from];
      delete host.files[from];
      return null;
    }
    case 'take_window_init': {
      const record = init;
      init = null;
      return record;
    }
    case 'dialog.open':
    case 'dialog.save':
    case 'dialog.folder': {
      const next = host.dialogs.length > 0 ? host.dialogs.shift() : null;
      if (next && typeof next === 'object' && 'error' in next) throw new HostError(next.error);
      return next ?? null;
    }
    case 'event.listen':
      host.listening.add(String(args.event));
      return null;
    case 'event.unlisten':
      host.listening.delete(String(args.event));
      return null;
    case 'open_new_window':
    case 'close_window':
    case 'set_zoom':
    case 'set_represented_file':
    case 'set_document_edited':
    case 'window.set_title':
    case 'window.start_drag':
    case 'opener.open_url':
    case 'save_draft':
    case 'clear_draft':
    case 'dialog.message':
      return null;
    case 'dialog.confirm':
      return false;
    default: {
      // Every name of the page's table has its case above; this is a name the page cannot send.
      const unknown: never = cmd;
      throw new HostError(`unknown command ${unknown}`);
    }
  }
}

document.addEventListener('tessel-call', (event) => {
  const { id, cmd, args } = JSON.parse((event as CustomEvent<string>).detail) as { id: number; cmd: CommandName; args: Record<string, unknown> };
  host.calls.push({ cmd, args });
  const reply = () => {
    let detail: string;
    try {
      detail = JSON.stringify({ id, ok: true, json: JSON.stringify(answer(cmd, args)) });
    } catch (error) {
      detail = JSON.stringify({ id, ok: false, error: (error as Error).message, code: (error as HostError).code ?? 0 });
    }
    document.dispatchEvent(new CustomEvent('tessel-reply', { detail }));
  };
  // Answers come later, as the real host's do.
  const held = host.held.get(cmd);
  if (held) held.push(() => queueMicrotask(reply));
  else queueMicrotask(reply);
});
