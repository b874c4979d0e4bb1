import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { InputOrder, STALL_MS } from './input-order';

// The person's own events stand in for trusted ones; what the keeper replays is not among them.
const made = new WeakMap<Event, number>();
function person<E extends Event>(event: E, at = NaN): E {
  made.set(event, at);
  return event;
}
const key = (text = 'a', at = NaN) => window.dispatchEvent(person(new KeyboardEvent('keydown', { key: text, cancelable: true }), at));

let clock = 0;
let order: InputOrder;
let log: string[];
let button: HTMLButtonElement;
const logKey = (event: KeyboardEvent) => log.push(`key ${event.key}`);

beforeEach(() => {
  vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
  clock = 0;
  vi.spyOn(performance, 'now').mockImplementation(() => clock);
  log = [];
  button = document.createElement('button');
  button.addEventListener('mousedown', () => log.push('mousedown'));
  button.addEventListener('click', () => log.push('click'));
  document.body.replaceChildren(button);
  document.elementFromPoint = () => button;
  order = new InputOrder(window, { trusted: (event) => made.has(event), madeAt: (event) => made.get(event) ?? NaN });
  window.addEventListener('keydown', logKey);
});
afterEach(() => {
  order.dispose();
  window.removeEventListener('keydown', logKey);
  vi.useRealTimers();
  vi.restoreAllMocks();
});

/** Lets `ms` pass in ticks, as a free page would see it. */
function pass(ms: number): void {
  for (let left = ms; left > 0; left -= 10) {
    clock += 10;
    vi.advanceTimersByTime(10);
  }
}

function press(at = NaN): { down: MouseEvent; up: MouseEvent; click: MouseEvent } {
  const down = person(new MouseEvent('mousedown', { bubbles: true, cancelable: true, button: 0 }));
  const up = person(new MouseEvent('mouseup', { bubbles: true, cancelable: true, button: 0 }));
  const click = person(new MouseEvent('click', { bubbles: true, cancelable: true, button: 0 }));
  button.dispatchEvent(person(new PointerEvent('pointerdown', { bubbles: true, button: 0 }), at));
  for (const event of [down, up, click]) button.dispatchEvent(event);
  return { down, up, click };
}

describe('input order', () => {
  it('a message waits for the keys typed before it and acts before the next key, in the order messages came', () => {
    order.afterKeys(0, () => log.push('first'));
    order.afterKeys(2, () => log.push('second'));
    order.afterKeys(2, () => log.push('third'));
    order.afterKeys(3, () => log.push('fourth'));
    key('a');
    key('b');
    // The second key's text goes in with its own events; what waited for it comes right after.
    expect(log).toEqual(['first', 'key a', 'key b']);
    key('c');
    expect(log).toEqual(['first', 'key a', 'key b', 'second', 'third', 'key c']);
    pass(0 + 10);
    expect(log.slice(-1)).toEqual(['fourth']);
  });

  it('a press that overtook keys is held, then acts as a click where it was made, after them', () => {
    key('a');
    order.pressAfter(1);
    press();
    expect(log).toEqual(['key a', 'mousedown', 'click']);

    order.pressAfter(3);
    const { down } = press();
    expect(down.defaultPrevented).toBe(true);
    expect(log.slice(3)).toEqual([]);
    key('b');
    key('c');
    key('d');
    expect(log.slice(3)).toEqual(['key b', 'key c', 'mousedown', 'click', 'key d']);
  });

  it('a press held for a key the page never sees acts once a key typed after it comes, before that key, and so does what waits ahead of it', () => {
    key('a', 100);
    order.afterKeys(2, () => log.push('message'));
    // The host counted three keys before the press; two came.
    order.pressAfter(3);
    press(300);
    key('b', 200);
    expect(log).toEqual(['key a', 'key b']);
    key('c', 400);
    expect(log).toEqual(['key a', 'key b', 'message', 'mousedown', 'click', 'key c']);
    // The page counts on from the host's count: the host's fourth key was c.
    order.afterKeys(4, () => log.push('after c'));
    expect(log.at(-1)).toBe('after c');
    order.afterKeys(5, () => log.push('after d'));
    key('d', 500);
    pass(10);
    expect(log.slice(-2)).toEqual(['key d', 'after d']);
  });

  it('the document takes a held press itself when its press target answers for the point', () => {
    const replay = vi.fn(() => true);
    const target = vi.fn(() => replay);
    order.setPressTarget(target);
    order.pressAfter(1);
    press();
    // Read as it arrived, acted on once the key before it went in.
    expect(target).toHaveBeenCalledTimes(1);
    expect(replay).not.toHaveBeenCalled();
    key('a');
    pass(10);
    expect(replay).toHaveBeenCalledTimes(1);
    expect(log).toEqual(['key a']);
  });

  it.each([
    ['a key that never comes ends the hold once no key has come for a while', [], STALL_MS + 50],
    ['keys still coming keep it, whatever the total time', [200, 400, 600, 800, 1000, 1200], 1200 + STALL_MS + 50],
  ])('%s', (_name, keyTimes: number[], releasedBy: number) => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => undefined);
    order.afterKeys(keyTimes.length + 1, () => log.push(`message at ${clock}`));
    let at = 0;
    for (const time of keyTimes) {
      pass(time - at);
      at = time;
      key();
    }
    pass(releasedBy - at - 100);
    expect(log.filter((line) => line.startsWith('message'))).toEqual([]);
    pass(100);
    expect(log.filter((line) => line.startsWith('message'))).toHaveLength(1);
    expect(warn).toHaveBeenCalledTimes(1);
    // Counting resumes from the host's count: the next message after as many keys acts at once.
    order.afterKeys(keyTimes.length + 1, () => log.push('next'));
    expect(log.at(-1)).toBe('next');
  });

  it('time the page was too busy to take a key counts for little', () => {
    order.afterKeys(1, () => log.push('message'));
    // The page is held up for seconds at a time (a long task, a starved machine) between ticks.
    for (let i = 0; i < 5; i += 1) {
      clock += 3000;
      vi.advanceTimersByTime(60);
    }
    expect(log).toEqual([]);
    key();
    pass(10);
    expect(log).toEqual(['key a', 'message']);
  });
});
