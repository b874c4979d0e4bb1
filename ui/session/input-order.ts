// Input in the order it was given. When the page is slower than the typing, WebKit queues the
// keys and lets mouse presses and the host's messages pass them. The host tells the page how
// many keys it had handed over when it sent a message or saw a press; the page holds those
// until it has seen that many keys, then lets them act in order, before the next key.

/** Where a held press lands when it is let through; answers false when the point is not its to take. */
export type PressTarget = (press: MouseEvent) => boolean;

interface Waiting {
  keys: number;
  run: () => void;
}

// A stall this long with no key arriving means the counts disagree (a key that never reached
// this document): the page takes itself as caught up rather than hold input for good. A busy
// machine can hold a page still for seconds, so it is long.
const STALL_MS = 8000;
const MOUSE_EVENTS = ['pointerdown', 'mousedown', 'pointerup', 'mouseup', 'click', 'auxclick', 'dblclick', 'contextmenu'] as const;

export class InputOrder {
  private seen = 0;
  private readonly waiting: Waiting[] = [];
  // The host's word on each press on its way, in the order the presses come; a press's
  // other events (release, click) follow it, one after another too.
  private readonly pressFences: number[] = [];
  private held: MouseEvent[] | null = null;
  private stall: ReturnType<typeof setTimeout> | null = null;
  private settleSoon: ReturnType<typeof setTimeout> | null = null;
  private pressTarget: PressTarget | null = null;

  constructor(private readonly target: Window) {
    target.addEventListener('keydown', this.onKey, { capture: true });
    for (const type of MOUSE_EVENTS) target.addEventListener(type, this.onMouse, { capture: true });
  }

  /** Runs `run` once the page has seen `keys` keys, after everything that waits already. */
  afterKeys(keys: number, run: () => void): void {
    if (this.waiting.length === 0 && keys <= this.seen) {
      run();
      return;
    }
    this.waiting.push({ keys, run });
    this.armStall();
  }

  /** A mouse press is coming that followed `keys` keys: it waits for them. */
  pressAfter(keys: number): void {
    this.pressFences.push(keys);
  }

  /** Who takes a held press inside the document (placing the caret); the rest get the events again. */
  setPressTarget(target: PressTarget | null): void {
    this.pressTarget = target;
  }

  private readonly onKey = (event: KeyboardEvent) => {
    if (!event.isTrusted) return;
    // What waited for the keys before this one acts before this one.
    this.settle();
    this.seen += 1;
    if (this.waiting.length === 0) return;
    // The key's own text goes in once this handler returns; what waited for it acts after that.
    if (this.settleSoon === null) this.settleSoon = setTimeout(() => {
      this.settleSoon = null;
      this.settle();
    }, 0);
    this.armStall();
  };

  private readonly onMouse = (event: Event) => {
    if (!event.isTrusted || !(event instanceof MouseEvent)) return;
    // Each press opens with its pointer event; its mouse events follow.
    if (event.type === 'pointerdown') {
      const keys = this.pressFences.shift() ?? 0;
      this.held = null;
      if (this.waiting.length === 0 && keys <= this.seen) return;
      const group: MouseEvent[] = [];
      this.held = group;
      this.afterKeys(keys, () => this.replay(group));
    }
    if (this.held === null) return;
    this.held.push(event);
    // A press's pointer event keeps its default, or the mouse events after it never come.
    if (!(event instanceof PointerEvent)) event.preventDefault();
    event.stopImmediatePropagation();
  };

  private settle(): void {
    while (this.waiting.length > 0 && this.waiting[0].keys <= this.seen) {
      const next = this.waiting.shift()!;
      try {
        next.run();
      } catch (error) {
        console.error('input held for earlier keys failed', error);
      }
    }
    if (this.waiting.length === 0 && this.stall !== null) {
      clearTimeout(this.stall);
      this.stall = null;
    }
  }

  private armStall(): void {
    if (this.stall !== null) clearTimeout(this.stall);
    this.stall = setTimeout(() => {
      this.stall = null;
      const last = this.waiting[this.waiting.length - 1];
      if (!last) return;
      console.warn(`input waited ${STALL_MS} ms for ${last.keys - this.seen} key(s) that never came`);
      this.seen = Math.max(this.seen, last.keys);
      this.settle();
    }, STALL_MS);
  }

  /** A held press acts now, where it was made: in the document through its press target, else as events again. */
  private replay(group: MouseEvent[]): void {
    if (this.held === group) this.held = null;
    const press = group.find((event) => event.type === 'mousedown') ?? group[0];
    if (!press) return;
    if (press.button === 0 && this.pressTarget?.(press)) return;
    const target = document.elementFromPoint(press.clientX, press.clientY) ?? document.body;
    for (const event of group) {
      const init: MouseEventInit = {
        bubbles: true, cancelable: true, composed: true, view: this.target,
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
