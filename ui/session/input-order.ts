// Input in the order it was given. When the page is slower than the typing, WebKit queues the
// keys and lets mouse presses and the host's messages pass them. The host tells the page how
// many keys it had handed over when it sent a message or saw a press; the page holds those
// until it has seen that many keys, then lets them act in order, before the next key.
//
// The two counts can disagree (a key an input method took, one typed while the page loaded).
// A held press also knows when it was made (WebKit stamps events with the input's own time):
// the first key typed after it proves every key before it is in, so it acts then, whatever the
// counts say. And a hold lasts only while keys keep coming: once none has come for a while that
// the page itself was free to take one, the page takes itself as caught up.

/** A press held for earlier keys, made to act later where it was made; answers false when the point is not its to take. */
export type HeldPress = () => boolean;
/** Looks at a press as it arrives (before the keys ahead of it act) and answers how to replay it, or null. */
export type PressTarget = (press: MouseEvent) => HeldPress | null;

interface Waiting {
  keys: number;
  run: () => void;
  /** When the input it stands for was made, on the clock of the keys' own stamps. */
  madeAt?: number;
}

interface HeldGroup {
  events: MouseEvent[];
  replay: HeldPress | null;
  target: Element | null;
}

/** Time without a key, counted only while the page could have taken one, after which holds end. */
export const STALL_MS = 750;
const TICK_MS = 50;
const MOUSE_EVENTS = ['pointerdown', 'mousedown', 'pointerup', 'mouseup', 'click', 'dblclick'] as const;

export class InputOrder {
  private seen = 0;
  private readonly waiting: Waiting[] = [];
  // The host's word on each primary press on its way, in the order the presses come; a press's
  // other events (release, click) follow it, one after another too.
  private readonly pressFences: number[] = [];
  private held: HeldGroup | null = null;
  private settleSoon: ReturnType<typeof setTimeout> | null = null;
  private watch: ReturnType<typeof setTimeout> | null = null;
  private lastTick = 0;
  private stalled = 0;
  private pressTarget: PressTarget | null = null;

  private readonly stallMs: number;
  private readonly trusted: (event: Event) => boolean;
  private readonly madeAt: (event: Event) => number;

  /** `trusted`: which events the person made (scripted ones neither count nor wait); `madeAt`: when. */
  constructor(
    private readonly target: Window,
    options: { stallMs?: number; trusted?: (event: Event) => boolean; madeAt?: (event: Event) => number } = {},
  ) {
    this.stallMs = options.stallMs ?? STALL_MS;
    this.trusted = options.trusted ?? ((event) => event.isTrusted);
    this.madeAt = options.madeAt ?? ((event) => event.timeStamp);
    target.addEventListener('keydown', this.onKey, { capture: true });
    for (const type of MOUSE_EVENTS) target.addEventListener(type, this.onMouse, { capture: true });
  }

  /** Stops watching the window's input. */
  dispose(): void {
    this.target.removeEventListener('keydown', this.onKey, { capture: true });
    for (const type of MOUSE_EVENTS) this.target.removeEventListener(type, this.onMouse, { capture: true });
  }

  /** Runs `run` once the page has seen `keys` keys, after everything that waits already. */
  afterKeys(keys: number, run: () => void, madeAt?: number): void {
    if (this.waiting.length === 0 && keys <= this.seen) {
      run();
      return;
    }
    this.waiting.push({ keys, run, madeAt });
    this.watchForStall();
  }

  /** A primary press is coming that followed `keys` keys: it waits for them. */
  pressAfter(keys: number): void {
    this.pressFences.push(keys);
  }

  /** Who takes a held press inside the document (placing the caret); the rest get the events again. */
  setPressTarget(target: PressTarget | null): void {
    this.pressTarget = target;
  }

  /** Keys seen so far, and how many holds wait for more. */
  get state(): { seen: number; waiting: number } {
    return { seen: this.seen, waiting: this.waiting.length };
  }

  private readonly onKey = (event: KeyboardEvent) => {
    if (!this.trusted(event)) return;
    // What waited for the keys before this one acts before this one.
    this.settle(this.madeAt(event));
    this.seen += 1;
    this.stalled = 0;
    if (this.waiting.length === 0) return;
    // The key's own text goes in once its events are done; what waited for it acts after that.
    this.settleSoon ??= setTimeout(() => {
      this.settleSoon = null;
      this.settle();
    }, 0);
  };

  private readonly onMouse = (event: Event) => {
    if (!this.trusted(event) || !(event instanceof MouseEvent)) return;
    // Each primary press opens with its pointer event; its mouse events follow.
    if (event.type === 'pointerdown' && event.button === 0) {
      const keys = this.pressFences.shift() ?? 0;
      this.held = null;
      if (this.waiting.length === 0 && keys <= this.seen) return;
      const group: HeldGroup = {
        events: [],
        // Where the press points now, on what the person saw when they pressed.
        replay: this.pressTarget?.(event) ?? null,
        target: document.elementFromPoint(event.clientX, event.clientY),
      };
      this.held = group;
      this.afterKeys(keys, () => this.replay(group), this.madeAt(event));
    }
    if (this.held === null) return;
    this.held.events.push(event);
    // A press's pointer event keeps its default, or the mouse events after it never come.
    if (!(event instanceof PointerEvent)) event.preventDefault();
    event.stopImmediatePropagation();
  };

  /** Lets through what has its keys; `keyMadeAt`: a key has come that was typed then. */
  private settle(keyMadeAt?: number): void {
    // Keys come in the order they were typed: one typed after a held press means every key
    // before that press is in, and before all that waits ahead of it too.
    let proven = -1;
    if (keyMadeAt !== undefined)
      this.waiting.forEach((waiting, index) => {
        if (waiting.madeAt !== undefined && keyMadeAt > waiting.madeAt) proven = index;
      });
    while (this.waiting.length > 0) {
      const next = this.waiting[0];
      if (next.keys > this.seen && proven < 0) break;
      // The host counted keys this page never saw: its later counts are that many ahead too.
      this.seen = Math.max(this.seen, next.keys);
      this.waiting.shift();
      proven -= 1;
      try {
        next.run();
      } catch (error) {
        console.error('input held for earlier keys failed', error);
      }
    }
  }

  // Ticks while anything waits. A tick that comes late means the page itself was busy (or the
  // machine was): that time counts for little, since no key could have come in it anyway.
  private watchForStall(): void {
    if (this.watch !== null) return;
    this.stalled = 0;
    this.lastTick = performance.now();
    const tick = () => {
      const now = performance.now();
      this.stalled += Math.min(now - this.lastTick, 2 * TICK_MS);
      this.lastTick = now;
      if (this.waiting.length > 0 && this.stalled >= this.stallMs) this.resync();
      this.watch = this.waiting.length > 0 ? setTimeout(tick, TICK_MS) : null;
    };
    this.watch = setTimeout(tick, TICK_MS);
  }

  private resync(): void {
    const last = this.waiting[this.waiting.length - 1];
    console.warn(`input waited for ${last.keys - this.seen} key(s) that never came; going on without them`);
    this.seen = Math.max(this.seen, last.keys);
    this.settle();
  }

  /** A held press acts now, where it was made: in the document through its press target, else as events again. */
  private replay(group: HeldGroup): void {
    if (this.held === group) this.held = null;
    const press = group.events.find((event) => event.type === 'mousedown') ?? group.events[0];
    if (!press) return;
    if (group.replay?.()) return;
    const target = group.target?.isConnected ? group.target : document.elementFromPoint(press.clientX, press.clientY) ?? document.body;
    for (const event of group.events) {
      const init: MouseEventInit = {
        bubbles: true, cancelable: true, composed: true, view: event.view,
        clientX: event.clientX, clientY: event.clientY, screenX: event.screenX, screenY: event.screenY,
        button: event.button, buttons: event.buttons, detail: event.detail,
        ctrlKey: event.ctrlKey, shiftKey: event.shiftKey, altKey: event.altKey, metaKey: event.metaKey,
      };
      const again = event instanceof PointerEvent
        ? new PointerEvent(event.type, { ...init, pointerId: event.pointerId, pointerType: event.pointerType, isPrimary: event.isPrimary })
        : new MouseEvent(event.type, init);
      const proceed = target.dispatchEvent(again);
      // What a press does by itself when nothing stops it: focus goes where it was made.
      if (event.type === 'mousedown' && proceed) {
        const focusable = target.closest<HTMLElement>('input, textarea, select, button, a[href], [tabindex], [contenteditable="true"]');
        focusable?.focus();
      }
    }
  }
}

let shared: InputOrder | null = null;

/** The window's one keeper of input order. */
export function inputOrder(): InputOrder {
  shared ??= new InputOrder(window);
  return shared;
}
