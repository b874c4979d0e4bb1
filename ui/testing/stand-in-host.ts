// A stand-in for the native host, speaking the page's channel: it answers 'tessel-call'
// events with 'tessel-reply' events and delivers host events as 'tessel-event'.
// Tests configure it through `window.standInHost` before the page asks for anything.

import type { CommandName } from '../session/protocol';

export interface StandInHost {
  /** The answer of take_window_init (given once, then null). */
  init: { kind: string; path: string | null } | null;
  /** Files read_file can read, by path. */
  files: Record<string, string>;
  /** Every call the page made, in order. */
  calls: { cmd: string; args: Record<string, unknown> }[];
  /** Sends a host event to the page. */
  emit(event: string, payload: unknown): void;
}

declare global {
  interface Window {
    standInHost: StandInHost;
  }
}

const host: StandInHost = {
  init: null,
  files: {},
  calls: [],
  emit(event, payload) {
    document.dispatchEvent(new CustomEvent('tessel-event', { detail: JSON.stringify({ event, payload }) }));
  },
};
window.standInHost = host;

function answer(cmd: CommandName, args: Record<string, unknown>): unknown {
  switch (cmd) {
    case 'take_window_init': {
      const init = host.init;
      host.init = null;
      return init;
    }
    case 'read_file': {
      const text = host.files[String(args.path)];
      if (text === undefined) throw new Error('No such file or directory (os error 2)');
      return text;
    }
    case 'write_file':
      host.files[String(args.path)] = String(args.content);
      return null;
    case 'dialog.confirm':
      return false;
    default:
      return null;
  }
}

document.addEventListener('tessel-call', (event) => {
  const { id, cmd, args } = JSON.parse((event as CustomEvent<string>).detail);
  host.calls.push({ cmd, args });
  let reply;
  try {
    reply = { id, ok: true, json: JSON.stringify(answer(cmd, args ?? {})) };
  } catch (error) {
    reply = { id, ok: false, error: (error as Error).message };
  }
  // Answered later, as a real host would, never inside the caller's dispatch.
  setTimeout(() => document.dispatchEvent(new CustomEvent('tessel-reply', { detail: JSON.stringify(reply) })));
});
