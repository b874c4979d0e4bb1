import type { Node as PMNode } from '@tiptap/pm/model';
import type { EditorState } from '@tiptap/pm/state';
import type { EditorView, NodeViewConstructor } from '@tiptap/pm/view';
import { blockIndexAt, blockOffsets } from './block-index';
import { BlockHeights, type TextMetrics } from './block-heights';
import { effectiveNodeViews, PLACEHOLDER_CLASS, wrappedNodeViews, type Measurer } from './drawn-node-views';
import { drawnViewKey, type NearMeta } from './drawn-state';

// The view side: follows scrolling, measures the blocks, draws those near the view, and
// everything for printing.

// Drawn above and below the viewport, in viewport heights; redrawn when the view comes
// within KEEP_SCREENS of the drawn stretch's end.
const MARGIN_SCREENS = 1.5;
const KEEP_SCREENS = 0.5;
const SELECTED_CLASS = 'drawn-placeholder--selected';

export function scrollParent(dom: HTMLElement): HTMLElement | null {
  for (let at = dom.parentElement; at; at = at.parentElement) {
    const overflow = getComputedStyle(at).overflowY;
    if (overflow === 'auto' || overflow === 'scroll' || overflow === 'overlay') return at;
  }
  return null;
}

export function viewportOf(scroller: HTMLElement | null): { top: number; bottom: number } {
  const windowBottom = window.innerHeight;
  if (!scroller) return { top: 0, bottom: windowBottom };
  const rect = scroller.getBoundingClientRect();
  return { top: Math.max(0, rect.top), bottom: Math.min(windowBottom, rect.bottom) };
}

/** The top-level blocks' elements, one per block in document order; null when they cannot be told apart. */
export function blockElements(view: EditorView): ArrayLike<Element> | null {
  const children = view.dom.children;
  if (children.length === view.state.doc.childCount) return children;
  const blocks = Array.from(children).filter((el) => (el as { pmViewDesc?: { node?: PMNode } }).pmViewDesc?.node);
  return blocks.length === view.state.doc.childCount ? blocks : null;
}

/** First index whose element ends below `y` (length when none). */
export function firstEndingBelow(blocks: ArrayLike<Element>, y: number): number {
  let low = 0;
  let high = blocks.length;
  while (low < high) {
    const middle = (low + high) >> 1;
    if (blocks[middle].getBoundingClientRect().bottom <= y) low = middle + 1;
    else high = middle;
  }
  return low;
}

/** Last index whose element starts above `y` (-1 when none). */
export function lastStartingAbove(blocks: ArrayLike<Element>, y: number): number {
  let low = -1;
  let high = blocks.length - 1;
  while (low < high) {
    const middle = (low + high + 1) >> 1;
    if (blocks[middle].getBoundingClientRect().top < y) low = middle;
    else high = middle - 1;
  }
  return low;
}

/** Follows one view: scrolling, resizing and printing, and the blocks' measured heights. */
export class DrawnViewController {
  private frame = 0;
  private area: HTMLElement | null | undefined;
  private printing = false;
  private base: Record<string, NodeViewConstructor> | null = null;
  private readonly observer: ResizeObserver | null;
  private readonly nodes = new Map<Element, () => PMNode>();
  private textMetrics: TextMetrics | null = null;
  private selected: Element[] = [];
  private readonly media = window.matchMedia?.('print');
  private readonly measurer: Measurer;
  private readonly heights = new BlockHeights();

  constructor(private readonly view: EditorView) {
    this.observer =
      typeof ResizeObserver === 'undefined'
        ? null
        : new ResizeObserver((entries) => {
            // A hidden view's blocks all measure nothing: that is no height of theirs.
            if (!this.shown()) return;
            const metrics = this.metrics();
            for (const entry of entries) {
              const node = this.nodes.get(entry.target)?.();
              if (!node) continue;
              const style = getComputedStyle(entry.target);
              const margins = (parseFloat(style.marginTop) || 0) + (parseFloat(style.marginBottom) || 0);
              const box = entry.borderBoxSize?.[0]?.blockSize ?? (entry.target as HTMLElement).offsetHeight;
              // Neighbouring margins collapse into one: each block takes half of its two.
              this.heights.remember(node, Math.round(box + margins / 2), metrics);
            }
          });
    this.measurer = {
      metrics: () => this.metrics(),
      heights: this.heights,
      observe: (dom, node) => {
        this.nodes.set(dom, node);
        this.observer?.observe(dom);
      },
      unobserve: (dom) => {
        this.nodes.delete(dom);
        this.observer?.unobserve(dom);
      },
    };
    document.addEventListener('scroll', this.onScroll, { capture: true, passive: true });
    window.addEventListener('resize', this.onResize);
    window.addEventListener('beforeprint', this.drawAll);
    window.addEventListener('afterprint', this.drawNear);
    this.media?.addEventListener?.('change', this.onPrintMedia);
    // TipTap sets the view's node views after the plugins' views exist.
    queueMicrotask(() => {
      if (view.isDestroyed) return;
      this.base = effectiveNodeViews(view);
      view.setProps({ nodeViews: wrappedNodeViews(view, this.base, this.measurer) });
    });
  }

  update(view: EditorView, prevState: EditorState): void {
    const now = drawnViewKey.getState(view.state);
    const before = drawnViewKey.getState(prevState);
    if (!now || !before) return;
    if (now.rebuild !== before.rebuild && this.base && !this.printing) {
      view.setProps({ nodeViews: wrappedNodeViews(view, this.base, this.measurer) });
    }
    if (now.active && (!before.active || view.state.doc.childCount !== prevState.doc.childCount)) this.schedule();
    if (now.active || this.selected.length > 0) this.paintSelection();
  }

  destroy(): void {
    if (this.frame) cancelAnimationFrame(this.frame);
    document.removeEventListener('scroll', this.onScroll, { capture: true });
    window.removeEventListener('resize', this.onResize);
    window.removeEventListener('beforeprint', this.drawAll);
    window.removeEventListener('afterprint', this.drawNear);
    this.media?.removeEventListener?.('change', this.onPrintMedia);
    this.observer?.disconnect();
  }

  scroller(): HTMLElement | null {
    if (this.area === undefined || (this.area && !this.area.isConnected)) {
      if (!this.view.dom.isConnected) return null;
      this.area = scrollParent(this.view.dom);
    }
    return this.area;
  }

  /** In the page and laid out: not hidden with the sheet it is on (as while the source is shown). */
  private shown(): boolean {
    return this.view.dom.isConnected && this.view.dom.getClientRects().length > 0;
  }

  metrics(): TextMetrics {
    if (!this.textMetrics || this.textMetrics.width === 0) {
      const style = getComputedStyle(this.view.dom);
      const fontSize = parseFloat(style.fontSize) || 16;
      const lineHeight = parseFloat(style.lineHeight) || fontSize * 1.6;
      this.textMetrics = { width: this.view.dom.clientWidth, lineHeight, charWidth: fontSize * 0.5 };
    }
    return this.textMetrics;
  }

  measureNow(): void {
    if (this.frame) cancelAnimationFrame(this.frame);
    this.frame = 0;
    const view = this.view;
    const state = drawnViewKey.getState(view.state);
    if (!state?.active || this.printing || view.isDestroyed || !this.shown() || view.composing) return;
    const blocks = blockElements(view);
    if (!blocks || blocks.length === 0) return;
    const scroller = this.scroller();
    const { top, bottom } = viewportOf(scroller);
    const height = bottom - top;
    if (height <= 0) return;
    const keepFirst = Math.min(blocks.length - 1, firstEndingBelow(blocks, top - height * KEEP_SCREENS));
    const keepLast = Math.max(0, lastStartingAbove(blocks, bottom + height * KEEP_SCREENS));
    const [nearFirst, nearLast] = state.nearBlocks;
    if (keepFirst >= nearFirst && keepLast <= nearLast) return;
    const first = Math.min(blocks.length - 1, firstEndingBelow(blocks, top - height * MARGIN_SCREENS));
    const last = Math.max(first, lastStartingAbove(blocks, bottom + height * MARGIN_SCREENS));
    // The block at the top of the view stays where it is while the boxes around it change.
    const anchor = Math.min(blocks.length - 1, firstEndingBelow(blocks, top + 1));
    const anchorTop = blocks[anchor].getBoundingClientRect().top;
    const offsets = blockOffsets(view.state.doc);
    const meta: NearMeta = { from: offsets[first], to: offsets[last + 1] };
    // Drawing puts the editor's selection back into the page: take the page's first.
    catchUpWithCaret(view);
    view.dispatch(view.state.tr.setMeta(drawnViewKey, meta).setMeta('addToHistory', false));
    const after = blockElements(view)?.[anchor];
    if (!after) return;
    const shift = after.getBoundingClientRect().top - anchorTop;
    if (Math.abs(shift) >= 1) {
      if (scroller) scroller.scrollTop += shift;
      else window.scrollBy(0, shift);
    }
  }

  private schedule(): void {
    if (!this.frame) this.frame = requestAnimationFrame(() => this.measureNow());
  }

  private readonly onScroll = (event: Event) => {
    const target = event.target;
    if (target === document || target === this.scroller() || (target instanceof Node && target.contains(this.view.dom))) {
      this.schedule();
    }
  };

  private readonly onResize = () => {
    this.textMetrics = null;
    this.schedule();
  };

  private readonly onPrintMedia = (event: MediaQueryListEvent) => {
    if (event.matches) this.drawAll();
    else this.drawNear();
  };

  /** Every block drawn by its own view, as if the document were short. */
  private readonly drawAll = () => {
    if (this.printing || !this.base || this.view.isDestroyed) return;
    this.printing = true;
    catchUpWithCaret(this.view);
    if (drawnViewKey.getState(this.view.state)?.active) this.view.setProps({ nodeViews: { ...this.base } });
  };

  private readonly drawNear = () => {
    if (!this.printing || !this.base || this.view.isDestroyed) return;
    this.printing = false;
    catchUpWithCaret(this.view);
    this.view.setProps({ nodeViews: wrappedNodeViews(this.view, this.base, this.measurer) });
    this.schedule();
  };

  /** Boxes inside a selection are shaded as selected text would be. */
  private paintSelection(): void {
    for (const el of this.selected) el.classList.remove(SELECTED_CLASS);
    this.selected = [];
    const { from, to, empty } = this.view.state.selection;
    if (empty || this.printing) return;
    const blocks = blockElements(this.view);
    if (!blocks) return;
    const doc = this.view.state.doc;
    const last = blockIndexAt(doc, to);
    for (let i = blockIndexAt(doc, from); i <= last; i += 1) {
      const el = blocks[i];
      if (el.classList.contains(PLACEHOLDER_CLASS)) {
        el.classList.add(SELECTED_CLASS);
        this.selected.push(el);
      }
    }
  }
}

/**
 * The editor learns where the page moved the caret only when the page says so, which may be
 * after the next key: read it now, so the blocks around it are drawn before the key moves it on.
 */
export function catchUpWithCaret(view: EditorView): void {
  const observer = (view as unknown as { domObserver?: { flush?: () => void } }).domObserver;
  observer?.flush?.();
}
