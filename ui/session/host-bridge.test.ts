import { afterEach, describe, expect, it } from 'vitest';
import { HostError, invoke, listen } from './host-bridge';

// A relay that answers every call with `reply(id)` serialised once, as the host's relay does.
let relay: ((event: Event) => void) | null = null;
function answerWith(reply: (id: number) => unknown): void {
  relay = (event) => {
    const { id } = JSON.parse((event as CustomEvent<string>).detail) as { id: number };
    const detail = JSON.stringify(reply(id));
    queueMicrotask(() => document.dispatchEvent(new CustomEvent('tessel-reply', { detail })));
  };
  document.addEventListener('tessel-call', relay);
}
afterEach(() => {
  if (relay) document.removeEventListener('tessel-call', relay);
  relay = null;
});

describe('host replies', () => {
  it.each([
    ['text that looks like JSON stays text', '{"not":"parsed"}'],
    ['null', null],
    ['an object', { path: '/docs/a.md', kind: 'file' }],
  ])('a value is handed over as it was sent: %s', async (_name, value) => {
    answerWith((id) => ({ id, ok: true, value }));
    await expect(invoke('read_file', { path: '/docs/a.md' })).resolves.toEqual(value);
  });

  it.each([
    ['the host\'s failure', { kind: 'disk_full', code: 28, detail: 'No space left on device (os error 28)', backup: '/b/notes.md' },
      { kind: 'disk_full', code: 28, detail: 'No space left on device (os error 28)', backup: '/b/notes.md' }],
    ['a kind the page does not know', { kind: 'weather', code: 5, detail: 'rain' }, { kind: 'internal', code: 5, detail: 'rain', backup: null }],
    ['no failure at all', 'just text', { kind: 'internal', code: 0, detail: '', backup: null }],
  ])('a failure rejects with its kind, errno and detail: %s', async (_name, error, expected) => {
    answerWith((id) => ({ id, ok: false, error }));
    const failure = await invoke('read_file', { path: '/x' }).catch((error: unknown) => error);
    expect(failure).toBeInstanceOf(HostError);
    expect(failure).toMatchObject(expected);
  });

  it('a reply without a value is an error, not an empty answer', async () => {
    answerWith((id) => ({ id, ok: true }));
    await expect(invoke('read_file', { path: '/x' })).rejects.toMatchObject({ kind: 'internal' });
  });

  it('replies to other calls and unreadable replies are ignored', async () => {
    relay = (event) => {
      const { id } = JSON.parse((event as CustomEvent<string>).detail) as { id: number };
      document.dispatchEvent(new CustomEvent('tessel-reply', { detail: 'not json' }));
      document.dispatchEvent(new CustomEvent('tessel-reply', { detail: JSON.stringify({ id: id + 1000, ok: true, value: 'other' }) }));
      queueMicrotask(() => document.dispatchEvent(new CustomEvent('tessel-reply', { detail: JSON.stringify({ id, ok: true, value: 'mine' }) })));
    };
    document.addEventListener('tessel-call', relay);
    await expect(invoke('read_file', { path: '/x' })).resolves.toBe('mine');
  });
});

describe('host events', () => {
  const send = (message: object) => document.dispatchEvent(new CustomEvent('tessel-event', { detail: JSON.stringify(message) }));

  it('an event and the host\'s wait for earlier keys are answered once the page has taken the keys the host counted', async () => {
    answerWith((id) => ({ id, ok: true, value: { ok: true } }));
    const seen: unknown[] = [];
    const unlisten = await listen('menu-command', (payload) => seen.push(payload));
    const taken: unknown[] = [];
    const onTaken = (event: Event) => taken.push(`${event.type} ${(event as CustomEvent<string>).detail}`);
    document.addEventListener('tessel-keys-waiting', onTaken);
    document.addEventListener('tessel-keys-taken', onTaken);
    send({ event: 'menu-command', payload: 'bold', keys: 0 });
    send({ event: 'input-sync', payload: 'wait-1', keys: 0 });
    expect(seen).toEqual(['bold']);
    expect(taken).toEqual(['tessel-keys-waiting wait-1', 'tessel-keys-taken wait-1']);
    document.removeEventListener('tessel-keys-waiting', onTaken);
    document.removeEventListener('tessel-keys-taken', onTaken);
    unlisten();
  });
});
