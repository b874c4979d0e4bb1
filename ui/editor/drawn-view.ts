import { Extension } from '@tiptap/core';
import { DOMSerializer, type Node as PMNode, type NodeType, type ResolvedPos } from '@tiptap/pm/model';
import { Plugin, PluginKey, Selection, TextSelection, type EditorState, type Transaction } from '@tiptap/pm/state';
import {
  Decoration,
  DecorationSet,
  type EditorView,
  type NodeView,
  type NodeViewConstructor,
} from '@tiptap/pm/view';
import { carryHeight, heightOf, rememberHeight, type TextMetrics } from './block-heights';

/**
 * A long document draws only the top-level blocks near the view; the others stand as empty
 * boxes of their height. Building and laying out thousands of blocks is what makes opening
 * and typing in a long document slow; the model stays whole, so saving, copying, counting
 * and searching never see the difference.
 *
 * A block is drawn when a node decoration marks it (only the drawn few carry one: ProseMirror
 * scans a parent's decorations for every child). The blocks around the viewport, and around
 * the selection's ends, are marked; scrolling moves the marks.
 */

/** From this many top-level blocks, or this document size, only the blocks near the view are drawn. */
export const DRAWN_VIEW_MIN_BLOCKS = 1500;
export const DRAWN_VIEW_MIN_SIZE = 500_000;
// Below this share of the limits a document that was long goes back to being drawn whole.
const LEAVE_SHARE = 0.8;

// Drawn above and below the viewport, in viewport heights; redrawn when the view comes
// within KEEP_SCREENS of the drawn stretch's end.
const MARGIN_SCREENS = 1.5;
const KEEP_SCREENS = 0.5;
// Blocks drawn on each side of the selection's ends, so the caret always has drawn blocks to
// move into.
const NEIGHBOURS = 2;
// The stretch around the view before it is measured (a new document) and at most.
const FIRST_BLOCKS = 60;
const MAX_NEAR_BLOCKS = 600;

export const PLACEHOLDER_CLASS = 'drawn-placeholder';
const SELECTED_CLASS = 'drawn-placeholder--selected';

interface DrawnState {
  active: boolean;
  /** The stretch of the document kept drawn around the viewport, and its first and last block. */
  near: { from: number; to: number };
  nearBlocks: [number, number];
  /** Indices of the drawn top-level blocks, ascending. */
  drawn: number[];
  decorations: DecorationSet;
  /** Changes when blocks already in the view must be built again (the document crossed the size line). */
  rebuild: number;
}

interface NearMeta {
  from: number;
  to: number;
}

export const drawnViewKey = new PluginKey<DrawnState>('drawnView');

const DRAWN = { drawn: true };
const INACTIVE: DrawnState = {
  active: false,
  near: { from: 0, to: 0 },
  nearBlocks: [0, 0],
  drawn: [],
  decorations: DecorationSet.empty,
  rebuild: 0,
};

function isLong(doc: PMNode, wasLong: boolean): boolean {
  const share = wasLong ? LEAVE_SHARE : 1;
  return doc.childCount >= DRAWN_VIEW_MIN_BLOCKS * share || doc.content.size >= DRAWN_VIEW_MIN_SIZE * share;
}

// Start of each top-level block, per document.
const offsetsCache = new WeakMap<PMNode, Int32Array>();

export function blockOffsets(doc: PMNode): Int32Array {
  let offsets = offsetsCache.get(doc);
  if (!offsets) {
    offsets = new Int32Array(doc.childCount + 1);
    let pos = 0;
    for (let i = 0; i < doc.childCount; i += 1) {
      offsets[i] = pos;
      pos += doc.child(i).nodeSize;
    }
    offsets[doc.childCount] = pos;
    offsetsCache.set(doc, offsets);
  }
  return offsets;
}

/** Index of the top-level block holding `pos` (the last one for the document's end). */
function blockIndexAt(doc: PMNode, pos: number): number {
  const offsets = blockOffsets(doc);
  let low = 0;
  let high = doc.childCount - 1;
  while (low < high) {
    const middle = (low + high + 1) >> 1;
    if (offsets[middle] <= pos) low = middle;
    else high = middle - 1;
  }
  return Math.max(0, low);
}

/** Index of the top-level block that starts at `pos` and is `node`; -1 for a nested node. */
function topLevelIndex(doc: PMNode, node: PMNode, pos: number): number {
  if (doc.childCount === 0) return -1;
  const index = blockIndexAt(doc, pos);
  return blockOffsets(doc)[index] === pos && doc.child(index) === node ? index : -1;
}

/** Index of the top-level block holding a resolved position (the last one for the document's end). */
function blockIndexOf($pos: ResolvedPos, count: number): number {
  return Math.min(count - 1, $pos.index(0));
}

function drawnIndices(count: number, [first, last]: [number, number], state: EditorState): number[] {
  if (count === 0) return [];
  const set = new Set<number>();
  for (let i = first; i <= Math.min(last, first + MAX_NEAR_BLOCKS - 1, count - 1); i += 1) set.add(i);
  for (const $pos of [state.selection.$anchor, state.selection.$head]) {
    const at = blockIndexOf($pos, count);
    for (let i = Math.max(0, at - NEIGHBOURS); i <= Math.min(count - 1, at + NEIGHBOURS); i += 1) set.add(i);
  }
  return [...set].sort((a, b) => a - b);
}

function decorationsFor(doc: PMNode, drawn: number[]): DecorationSet {
  const offsets = blockOffsets(doc);
  return DecorationSet.create(
    doc,
    drawn.map((i) => Decoration.node(offsets[i], offsets[i + 1], {}, DRAWN)),
  );
}

export function sameIndices(a: readonly number[], b: readonly number[]): boolean {
  return a.length === b.length && a.every((value, i) => value === b[i]);
}

/** Every replaced range lies inside one top-level block, so the blocks' marks map onto the same blocks. */
function editsInsideBlocks(tr: Transaction): boolean {
  return tr.steps.every((step, i) => {
    const doc = tr.docs[i];
    let inside = true;
    step.getMap().forEach((from, to) => {
      if (!inside) return;
      const $from = doc.resolve(from);
      if ($from.depth < 1 || to > $from.end(1)) inside = false;
    });
    return inside;
  });
}

/** True when a top-level block of `after` is also one of `before` (its view may be kept). */
function sharesBlocks(before: PMNode, after: PMNode): boolean {
  const old = new Set<PMNode>();
  before.forEach((node) => old.add(node));
  let shared = false;
  after.forEach((node) => {
    if (old.has(node)) shared = true;
  });
  return shared;
}

function applyDrawn(tr: Transaction, prev: DrawnState, oldState: EditorState, state: EditorState): DrawnState {
  const doc = state.doc;
  const active = isLong(doc, prev.active);
  const rebuild = active !== prev.active && sharesBlocks(oldState.doc, doc) ? prev.rebuild + 1 : prev.rebuild;
  if (!active) return rebuild === prev.rebuild && !prev.active ? prev : { ...INACTIVE, rebuild };
  const meta = tr.getMeta(drawnViewKey) as NearMeta | undefined;
  const structure = tr.docChanged && !editsInsideBlocks(tr);
  let near = prev.near;
  let nearBlocks = prev.nearBlocks;
  if (meta || structure || !prev.active) {
    // Positions to block indices: only when the stretch moves or blocks come and go.
    if (meta) near = meta;
    else if (!prev.active) near = { from: 0, to: blockOffsets(doc)[Math.min(doc.childCount, FIRST_BLOCKS)] };
    else near = { from: tr.mapping.map(near.from, -1), to: tr.mapping.map(near.to, 1) };
    const first = blockIndexAt(doc, near.from);
    let last = blockIndexAt(doc, Math.max(near.from, near.to - 1));
    // A stretch that swallowed a whole new document stays short until it is measured.
    if (!meta && last - first >= MAX_NEAR_BLOCKS) {
      last = Math.min(doc.childCount, first + FIRST_BLOCKS) - 1;
      near = { from: blockOffsets(doc)[first], to: blockOffsets(doc)[last + 1] };
    }
    nearBlocks = [first, last];
  } else if (tr.docChanged) {
    // Edits inside blocks: the same blocks, at shifted positions.
    near = { from: tr.mapping.map(near.from, -1), to: tr.mapping.map(near.to, 1) };
  }
  const drawn = drawnIndices(doc.childCount, nearBlocks, state);
  let decorations: DecorationSet;
  if (prev.active && !structure && sameIndices(drawn, prev.drawn)) {
    decorations = tr.docChanged ? prev.decorations.map(tr.mapping, doc) : prev.decorations;
  } else {
    decorations = decorationsFor(doc, drawn);
  }
  return { active, near, nearBlocks, drawn, decorations, rebuild };
}

function isDrawn(decorations: readonly Decoration[]): boolean {
  for (const decoration of decorations) if (decoration.spec === DRAWN) return true;
  return false;
}

// ---------------------------------------------------------------------------------------
// Node views: each top-level block type is drawn by its own view (or its schema's toDOM) when
// marked, and as an empty box of its height when not.

interface Measurer {
  metrics(): TextMetrics;
  observe(dom: HTMLElement, node: () => PMNode): void;
  unobserve(dom: HTMLElement): void;
}

const measurers = new WeakMap<EditorView, Measurer>();

function placeholderView(node: PMNode, view: EditorView): NodeView {
  const dom = view.dom.ownerDocument.createElement('div');
  dom.className = PLACEHOLDER_CLASS;
  let current = node;
  const size = () => {
    const measurer = measurers.get(view);
    if (measurer) dom.style.height = `${heightOf(current, measurer.metrics())}px`;
  };
  size();
  return {
    dom,
    update(next, decorations) {
      if (next.type !== current.type || isDrawn(decorations)) return false;
      if (next !== current) {
        current = next;
        size();
      }
      return true;
    },
    // The box holds no content: clicks and keys pass to the editor as on any other block.
    stopEvent: () => false,
    ignoreMutation: () => true,
  };
}

const FORWARDED = ['selectNode', 'deselectNode', 'setSelection', 'stopEvent', 'ignoreMutation', 'destroy'] as const;

function drawnBlockView(
  base: NodeViewConstructor | undefined,
  node: PMNode,
  view: EditorView,
  getPos: () => number | undefined,
  decorations: readonly Decoration[],
  innerDecorations: Parameters<NodeViewConstructor>[4],
): NodeView {
  let current = node;
  const inner: NodeView =
    (base?.(node, view, getPos, decorations, innerDecorations) as NodeView | undefined) ??
    (DOMSerializer.renderSpec(view.dom.ownerDocument, node.type.spec.toDOM!(node), null) as NodeView);
  const dom = inner.dom as HTMLElement;
  const wrapper: NodeView = { dom, contentDOM: inner.contentDOM };
  for (const name of FORWARDED) {
    const method = inner[name] as ((...args: unknown[]) => unknown) | undefined;
    if (method) (wrapper as unknown as Record<string, unknown>)[name] = (...args: unknown[]) => method.apply(inner, args);
  }
  const measurer = measurers.get(view);
  measurer?.observe(dom, () => current);
  wrapper.update = (next, outer, innerDeco) => {
    if (next.type !== current.type || !isDrawn(outer)) return false;
    let kept: boolean;
    if (inner.update) kept = inner.update(next, outer, innerDeco);
    else kept = (!!inner.contentDOM || next.isLeaf) && next.sameMarkup(current);
    if (kept) {
      carryHeight(current, next);
      current = next;
    }
    return kept;
  };
  wrapper.destroy = () => {
    measurer?.unobserve(dom);
    inner.destroy?.();
  };
  return wrapper;
}

/** The node view constructors as ProseMirror would pick them: the view's own first, then the plugins'. */
/** Each wrapping node view and the one it wraps (none: the schema's own rendering). */
const wrapped = new WeakMap<NodeViewConstructor, NodeViewConstructor | undefined>();

/**
 * The node views the view has, without our wrapping: the plugin's view is made anew
 * whenever the editor's plugins change (a plugin registered while a file opens), and
 * must not wrap its predecessor's wrappers.
 */
function effectiveNodeViews(view: EditorView): Record<string, NodeViewConstructor> {
  const found: Record<string, NodeViewConstructor | undefined> = {};
  view.someProp('nodeViews', (views) => {
    for (const name of Object.keys(views)) {
      if (name in found) continue;
      const own = views[name];
      found[name] = wrapped.has(own) ? wrapped.get(own) : own;
    }
  });
  const base: Record<string, NodeViewConstructor> = {};
  for (const [name, own] of Object.entries(found)) if (own) base[name] = own;
  return base;
}

function topLevelTypes(view: EditorView): NodeType[] {
  const schema = view.state.schema;
  const start = schema.topNodeType.contentMatch;
  return Object.values(schema.nodes).filter((type) => !type.isInline && !type.isText && start.matchType(type) !== null);
}

function wrappedNodeViews(view: EditorView, base: Record<string, NodeViewConstructor>): Record<string, NodeViewConstructor> {
  const views: Record<string, NodeViewConstructor> = { ...base };
  for (const type of topLevelTypes(view)) {
    const own = base[type.name];
    const wrapper: NodeViewConstructor = (node, nodeView, getPos, decorations, innerDecorations) => {
      const state = drawnViewKey.getState(nodeView.state);
      const pos = state?.active ? getPos() : undefined;
      if (pos === undefined || topLevelIndex(nodeView.state.doc, node, pos) < 0) {
        return own ? own(node, nodeView, getPos, decorations, innerDecorations) : (null as unknown as NodeView);
      }
      if (!isDrawn(decorations)) return placeholderView(node, nodeView);
      return drawnBlockView(own, node, nodeView, getPos, decorations, innerDecorations);
    };
    wrapped.set(wrapper, own);
    views[type.name] = wrapper;
  }
  return views;
}

// ---------------------------------------------------------------------------------------
// The view side: follows scrolling, measures, moves the caret across undrawn blocks, draws
// everything for printing.

interface Controller {
  /** Marks the blocks around the viewport as it is now (synchronously). */
  measureNow(): void;
  scroller(): HTMLElement | null;
}

const controllers = new WeakMap<EditorView, Controller>();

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

class DrawnViewController implements Controller {
  private frame = 0;
  private area: HTMLElement | null | undefined;
  private printing = false;
  private base: Record<string, NodeViewConstructor> | null = null;
  private readonly observer: ResizeObserver | null;
  private readonly nodes = new Map<Element, () => PMNode>();
  private textMetrics: TextMetrics | null = null;
  private selected: Element[] = [];
  private readonly media = window.matchMedia?.('print');

  constructor(private readonly view: EditorView) {
    this.observer =
      typeof ResizeObserver === 'undefined'
        ? null
        : new ResizeObserver((entries) => {
            const metrics = this.metrics();
            for (const entry of entries) {
              const node = this.nodes.get(entry.target)?.();
              if (!node) continue;
              const style = getComputedStyle(entry.target);
              const margins = (parseFloat(style.marginTop) || 0) + (parseFloat(style.marginBottom) || 0);
              const box = entry.borderBoxSize?.[0]?.blockSize ?? (entry.target as HTMLElement).offsetHeight;
              // Neighbouring margins collapse into one: each block takes half of its two.
              rememberHeight(node, Math.round(box + margins / 2), metrics);
            }
          });
    measurers.set(view, {
      metrics: () => this.metrics(),
      observe: (dom, node) => {
        this.nodes.set(dom, node);
        this.observer?.observe(dom);
      },
      unobserve: (dom) => {
        this.nodes.delete(dom);
        this.observer?.unobserve(dom);
      },
    });
    controllers.set(view, this);
    document.addEventListener('scroll', this.onScroll, { capture: true, passive: true });
    window.addEventListener('resize', this.onResize);
    window.addEventListener('beforeprint', this.drawAll);
    window.addEventListener('afterprint', this.drawNear);
    this.media?.addEventListener?.('change', this.onPrintMedia);
    // TipTap sets the view's node views after the plugins' views exist.
    queueMicrotask(() => {
      if (view.isDestroyed) return;
      this.base = effectiveNodeViews(view);
      view.setProps({ nodeViews: wrappedNodeViews(view, this.base) });
    });
  }

  update(view: EditorView, prevState: EditorState): void {
    const now = drawnViewKey.getState(view.state);
    const before = drawnViewKey.getState(prevState);
    if (!now || !before) return;
    if (now.rebuild !== before.rebuild && this.base && !this.printing) {
      view.setProps({ nodeViews: wrappedNodeViews(view, this.base) });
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
    measurers.delete(this.view);
    controllers.delete(this.view);
  }

  scroller(): HTMLElement | null {
    if (this.area === undefined || (this.area && !this.area.isConnected)) {
      if (!this.view.dom.isConnected) return null;
      this.area = scrollParent(this.view.dom);
    }
    return this.area;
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
    if (!state?.active || this.printing || view.isDestroyed || !view.dom.isConnected || view.composing) return;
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
    this.view.setProps({ nodeViews: wrappedNodeViews(this.view, this.base) });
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

// ---------------------------------------------------------------------------------------
// Keys whose target may lie in an undrawn block: the caret moves through the model.

function movePage(view: EditorView, direction: 1 | -1, extend: boolean): boolean {
  const controller = controllers.get(view);
  if (!controller) return false;
  const scroller = controller.scroller();
  const { top, bottom } = viewportOf(scroller);
  const height = bottom - top;
  if (height <= 0) return false;
  const { anchor, head } = view.state.selection;
  const caret = view.coordsAtPos(head);
  const lineHeight = Math.max(8, caret.bottom - caret.top);
  const y = Math.min(Math.max((caret.top + caret.bottom) / 2, top + lineHeight / 2), bottom - lineHeight / 2);
  const step = Math.max(height - lineHeight * 2, height / 2);
  const before = scroller ? scroller.scrollTop : window.scrollY;
  if (scroller) scroller.scrollTop = before + direction * step;
  else window.scrollBy(0, direction * step);
  const moved = Math.abs((scroller ? scroller.scrollTop : window.scrollY) - before);
  controller.measureNow();
  // What the scroll could not cover, the caret covers on screen.
  const targetY = Math.min(Math.max(y + direction * (step - moved), top + 1), bottom - 1);
  const doc = view.state.doc;
  const found = view.posAtCoords({ left: caret.left, top: targetY });
  let target: number;
  if (moved < 1 && direction > 0 && (!found || found.pos <= head)) target = Selection.atEnd(doc).head;
  else if (moved < 1 && direction < 0 && (!found || found.pos >= head)) target = Selection.atStart(doc).head;
  else target = found ? found.pos : head;
  const selection = extend
    ? TextSelection.between(doc.resolve(anchor), doc.resolve(target))
    : Selection.near(doc.resolve(target), direction);
  view.dispatch(view.state.tr.setSelection(selection).scrollIntoView());
  return true;
}

function moveToEdge(view: EditorView, direction: 1 | -1, extend: boolean): boolean {
  const doc = view.state.doc;
  const edge = direction > 0 ? Selection.atEnd(doc) : Selection.atStart(doc);
  const selection = extend ? TextSelection.between(view.state.selection.$anchor, edge.$head) : edge;
  view.dispatch(view.state.tr.setSelection(selection).scrollIntoView());
  return true;
}

/**
 * The editor learns where the page moved the caret only when the page says so, which may be
 * after the next key: read it now, so the blocks around it are drawn before the key moves it on.
 */
function catchUpWithCaret(view: EditorView): void {
  const observer = (view as unknown as { domObserver?: { flush?: () => void } }).domObserver;
  observer?.flush?.();
}

const CARET_KEYS = new Set(['ArrowUp', 'ArrowDown', 'ArrowLeft', 'ArrowRight', 'PageUp', 'PageDown', 'Home', 'End']);

function handleKey(view: EditorView, event: KeyboardEvent): boolean {
  if (!drawnViewKey.getState(view.state)?.active || event.altKey || event.metaKey) return false;
  if (CARET_KEYS.has(event.key)) catchUpWithCaret(view);
  if (event.key === 'PageDown' || event.key === 'PageUp') {
    if (event.ctrlKey) return false;
    return movePage(view, event.key === 'PageDown' ? 1 : -1, event.shiftKey);
  }
  if ((event.key === 'Home' || event.key === 'End') && event.ctrlKey) {
    return moveToEdge(view, event.key === 'End' ? 1 : -1, event.shiftKey);
  }
  return false;
}

/** The plugin alone, for editors built without TipTap's extension list. */
export function drawnViewPlugin(): Plugin<DrawnState> {
  return new Plugin<DrawnState>({
    key: drawnViewKey,
    state: {
      init: (_config, state) => applyDrawn(state.tr, INACTIVE, state, state),
      apply: applyDrawn,
    },
    props: {
      decorations: (state) => drawnViewKey.getState(state)?.decorations,
      handleKeyDown: handleKey,
      handleDOMEvents: {
        // A click on a box the scroll has not drawn yet: draw the view first, so the click
        // lands in text rather than selecting the whole block.
        mousedown: (view, event) => {
          if (event.target instanceof Element && event.target.classList.contains(PLACEHOLDER_CLASS)) {
            controllers.get(view)?.measureNow();
          }
          return false;
        },
      },
    },
    view: (view) => new DrawnViewController(view),
  });
}

/** Draws only the blocks near the view in a long document. */
export const DrawnView = Extension.create({
  name: 'drawnView',
  addProseMirrorPlugins() {
    return [drawnViewPlugin()];
  },
});

/** Draws the blocks around the viewport as it is now, in a long document (nothing otherwise). */
export function drawNearViewNow(view: EditorView): void {
  controllers.get(view)?.measureNow();
}

/** Indices of the top-level blocks drawn now; empty while the whole document is drawn. */
export function drawnBlocks(state: EditorState): number[] {
  return drawnViewKey.getState(state)?.drawn ?? [];
}
