// A stand-in for the native host, speaking the page's real channel: it answers
// 'tessel-call' events with 'tessel-reply' events and sends 'tessel-event's to
// subscribers. Files live in memory. Browser tests set it up before the page loads
// (`window.hostSetup`, through an init script) and inspect it as `window.host`.

import type { CommandArguments, CommandName, CommandResult, ErrorKind, HostFailure, WindowInit } from '../session/protocol';

export interface HostSetup {
  files?: Record<string, string>;
  /** The window-init record, handed out once; undefined means none is pending. */
  init?: WindowInit;
  /** Answers for the dialogs, taken in order: a path, null (cancelled) or { error }. */
  dialogs?: Array<string | null | { error: Failing }>;
  /** Commands that fail, with this kind or this whole failure. */
  failures?: Record<string, Failing>;
}

/** A failure as the host sends it, or just its kind. */
export type Failing = ErrorKind | HostFailure;

export interface HostCall {
  cmd: string;
  args: Record<string, unknown>;
}

export interface StandInHost {
  files: Record<string, string>;
  calls: HostCall[];
  dialogs: NonNullable<HostSetup['dialogs']>;
  failures: Record<string, Failing>;
  listening: Set<string>;
  /** Commands whose answers wait until `release(cmd)`. */
  held: Map<string, Array<() => void>>;
  hold(cmd: string): void;
  release(cmd: string): void;
  emit(event: string, payload: unknown): boolean;
  callsOf(cmd: string): Record<string, unknown>[];
  /** The draft as the host assembles it from whole hand-overs and edits; null when none. */
  draft(): string | null;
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
  draft() {
    return draftBytes && new TextDecoder().decode(draftBytes);
  },
};
// The draft's bytes, as the real host keeps them: edits are byte offsets into its UTF-8.
let draftBytes: Uint8Array | null = null;
window.host = host;

// A failure the stand-in answers with, as the real host sends it.
class HostError extends Error {
  readonly failure: HostFailure;
  constructor(failing: Failing) {
    const failure = typeof failing === 'string' ? { kind: failing, code: 0, detail: failing } : failing;
    super(failure.detail);
    this.failure = failure;
  }
}

const noSuchFile = () => new HostError({ kind: 'not_found', code: 2, detail: 'No such file or directory (os error 2)' });
const fileExists = () => new HostError({ kind: 'conflict', code: 17, detail: 'File exists (os error 17)' });
const nothing = () => null;

function nextDialogAnswer(): string | null {
  const next = host.dialogs.length > 0 ? host.dialogs.shift() : null;
  if (next && typeof next === 'object' && 'error' in next) throw new HostError(next.error);
  return next ?? null;
}

// One answer for every name of the page's command table, typed by it: a missing name, an
// extra one or an answer of the wrong type fails to build.
const ANSWERS: { [C in CommandName]: (args: CommandArguments<C>) => CommandResult<C> } = {
  read_file: ({ path }) => {
    if (!(path in host.files)) throw noSuchFile();
    return host.files[path];
  },
  write_file: ({ path, content, create_new }) => {
    if (create_new === true && path in host.files) throw fileExists();
    host.files[path] = String(content);
    return null;
  },
  rename_file: ({ from, to }) => {
    if (!(from in host.files)) throw noSuchFile();
    if (to in host.files) throw fileExists();
    host.files[to] = host.files[from];
    delete host.files[from];
    return null;
  },
  take_window_init: () => {
    const record = init;
    init = null;
    return record;
  },
  'dialog.open': nextDialogAnswer,
  'dialog.save': nextDialogAnswer,
  'dialog.folder': nextDialogAnswer,
  'event.listen': ({ event }) => {
    host.listening.add(event);
    return null;
  },
  'event.unlisten': ({ event }) => {
    host.listening.delete(event);
    return null;
  },
  open_new_window: nothing,
  close_window: nothing,
  set_zoom: nothing,
  set_represented_file: nothing,
  set_document_edited: nothing,
  'window.set_title': nothing,
  'window.start_drag': nothing,
  'opener.open_url': nothing,
  'opener.open_path': nothing,
  save_draft: ({ markdown }) => {
    draftBytes = new TextEncoder().encode(markdown);
    return null;
  },
  edit_draft: ({ from, to, text, size }) => {
    if (!draftBytes || draftBytes.length !== size || from > to || to > size) return false;
    const insert = new TextEncoder().encode(text);
    const next = new Uint8Array(size - (to - from) + insert.length);
    next.set(draftBytes.subarray(0, from), 0);
    next.set(insert, from);
    next.set(draftBytes.subarray(to), from + insert.length);
    draftBytes = next;
    return true;
  },
  clear_draft: () => {
    draftBytes = null;
    return null;
  },
  aim_keys: () => null,
  'dialog.message': nothing,
  'dialog.confirm': () => false,
  save_picture: ({ name }) => `images/${name}`,
};

function answer<C extends CommandName>(cmd: C, args: CommandArguments<C>): CommandResult<C> {
  const failure = host.failures[cmd];
  if (failure !== undefined) throw new HostError(failure);
  // A name the page cannot send, as the real host refuses it.
  if (!Object.hasOwn(ANSWERS, cmd)) throw new HostError({ kind: 'not_allowed', code: 0, detail: `command ${cmd} not found` });
  return (ANSWERS[cmd] as (args: CommandArguments<C>) => CommandResult<C>)(args);
}

document.addEventListener('tessel-call', (event) => {
  const { id, cmd, args } = JSON.parse((event as CustomEvent<string>).detail) as { id: number; cmd: CommandName; args: CommandArguments<CommandName> };
  host.calls.push({ cmd, args });
  const reply = () => {
    let detail: string;
    try {
      detail = JSON.stringify({ id, ok: true, value: answer(cmd, args) ?? null });
    } catch (error) {
      const failure = error instanceof HostError ? error.failure : { kind: 'internal', code: 0, detail: String(error) };
      detail = JSON.stringify({ id, ok: false, error: failure });
    }
    document.dispatchEvent(new CustomEvent('tessel-reply', { detail }));
  };
  // Answers come later, as the real host's do.
  const held = host.held.get(cmd);
  if (held) held.push(() => queueMicrotask(reply));
  else queueMicrotask(reply);
});
