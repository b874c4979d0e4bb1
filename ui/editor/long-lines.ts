import { Extension } from '@tiptap/core';
import type { Node as PMNode } from '@tiptap/pm/model';
import { Plugin, PluginKey, TextSelection, type EditorState, type Transaction } from '@tiptap/pm/state';
import { Decoration, DecorationSet, type EditorView } from '@tiptap/pm/view';
import { scrollParent } from './drawn-measuring';

/**
 * A paragraph of megabytes is laid out by the page as one box: every key then costs a layout of
 * all its lines. Only a stretch of such a block is drawn, around the caret and around the part
 * of the block in view; the rest of its text stays in the page but out of layout, with a box of
 * its estimated height in its place. The document is not touched: saving, copying, counting and
 * searching see the whole text.
 *
 * Keys that change the text there go through the model, so the editor never reads the block
 * back from the page.
 */

/** From this content size, a textblock is drawn a stretch at a time. */
export const LONG_TEXT = 20_000;
// Drawn on each side of the caret and of the viewport's place; a stretch is drawn anew round
// the caret once it comes within SLACK of the stretch's end. Stretch ends fall on GRAIN.
const HALF = 8_000;
const SLACK = 4_000;
const GRAIN = 1_000;

export const HIDDEN_CLASS = 'long-line-hidden';
export const SPACER_CLASS = 'long-line-spacer';

interface LongBlock {
  /** Start of the block's content and its end. */
  start: number;
  end: number;
  /** Drawn stretches of it, ascending and apart. */
  drawn: [number, number][];
}

interface LongState {
  blocks: LongBlock[];
  decorations: DecorationSet;
  /** Height per character of hidden text, px: set by this editor's view from what it has drawn. */
  pixelsPerChar: number;
}

/** The boxes sized anew: the height per character this view measured. */
interface RedrawMeta {
  pixelsPerChar: number;
}

/** A stretch to draw round the view in the block that holds `pos`, `half` characters each side. */
interface ViewMeta {
  pos: number;
  half: number;
}

export const longLinesKey = new PluginKey<LongState>('longLines');

const INITIAL: LongState = { blocks: [], decorations: DecorationSet.empty, pixelsPerChar: 0.25 };

/** The textblocks of `doc` longer than LONG_TEXT; only nodes at least that large are entered. */
function longTextblocks(doc: PMNode): { start: number; end: number }[] {
  const found: { start: number; end: number }[] = [];
  const visit = (node: PMNode, pos: number) => {
    node.forEach((child, offset) => {
      if (child.nodeSize < LONG_TEXT) return;
      const at = pos + offset;
      if (child.isTextblock) {
        if (!child.type.spec.code) found.push({ start: at + 1, end: at + 1 + child.content.size });
      } else if (!child.isLeaf) visit(child, at + 1);
    });
  };
  visit(doc, 0);
  return found;
}

function around(center: number, start: number, end: number, half = HALF): [number, number] {
  const from = Math.max(start, start + Math.floor((center - half - start) / GRAIN) * GRAIN);
  const to = Math.min(end, start + Math.ceil((center + half - start) / GRAIN) * GRAIN);
  return [from, to];
}

function merge(stretches: [number, number][]): [number, number][] {
  const sorted = stretches.filter(([a, b]) => b > a).sort((x, y) => x[0] - y[0]);
  const out: [number, number][] = [];
  for (const [a, b] of sorted) {
    const last = out[out.length - 1];
    if (last && a <= last[1]) last[1] = Math.max(last[1], b);
    else out.push([a, b]);
  }
  return out;
}

function spacer(chars: number, pixelsPerChar: number): (view: EditorView) => HTMLElement {
  return (view) => {
    const el = view.dom.ownerDocument.createElement('span');
    el.className = SPACER_CLASS;
    el.contentEditable = 'false';
    el.style.display = 'block';
    el.style.height = `${Math.max(1, Math.round(chars * pixelsPerChar))}px`;
    el.dataset.chars = String(chars);
    return el;
  };
}

function decorationsFor(doc: PMNode, blocks: LongBlock[], pixelsPerChar: number): DecorationSet {
  const decorations: Decoration[] = [];
  for (const block of blocks) {
    let at = block.start;
    for (const [from, to] of [...block.drawn, [block.end, block.end] as [number, number]]) {
      if (from > at) {
        decorations.push(Decoration.inline(at, from, { class: HIDDEN_CLASS }, { hidden: true }));
        // Keyed by its place and size, so a box is built again only when either changes.
        decorations.push(Decoration.widget(from, spacer(from - at, pixelsPerChar), { side: -1, key: `${at}:${from}:${pixelsPerChar}`, ignoreSelection: true }));
      }
      at = Math.max(at, to);
    }
  }
  return decorations.length ? DecorationSet.create(doc, decorations) : DecorationSet.empty;
}

function sameBlocks(a: LongBlock[], b: LongBlock[]): boolean {
  return (
    a.length === b.length &&
    a.every((x, i) => x.start === b[i].start && x.end === b[i].end && x.drawn.length === b[i].drawn.length && x.drawn.every((s, j) => s[0] === b[i].drawn[j][0] && s[1] === b[i].drawn[j][1]))
  );
}

function applyLong(tr: Transaction, prev: LongState, state: EditorState): LongState {
  const meta = tr.getMeta(longLinesKey) as ViewMeta | RedrawMeta | undefined;
  const redraw = meta && 'pixelsPerChar' in meta ? meta : undefined;
  const view = meta && 'pos' in meta ? meta : undefined;
  const pixelsPerChar = redraw?.pixelsPerChar ?? prev.pixelsPerChar;
  if (!tr.docChanged && !tr.selectionSet && !meta) return prev;
  if (prev.blocks.length === 0 && !tr.docChanged && !meta) return prev;
  const doc = state.doc;
  const found = prev.blocks.length === 0 || tr.docChanged ? longTextblocks(doc) : prev.blocks;
  if (found.length === 0) return prev.blocks.length || redraw ? { ...INITIAL, pixelsPerChar } : prev;
  const head = state.selection.head;
  const anchor = state.selection.anchor;
  const blocks = found.map(({ start, end }): LongBlock => {
    // The stretches kept from before, moved with the edit.
    const before = prev.blocks.find((b) => tr.mapping.map(b.start) === start);
    const kept: [number, number][] = (before?.drawn ?? []).map(([a, b]) => [
      Math.max(start, tr.mapping.map(a, -1)),
      Math.min(end, tr.mapping.map(b, 1)),
    ]);
    const wanted: [number, number][] = [];
    for (const pos of head === anchor ? [head] : [anchor, head]) {
      if (pos < start || pos > end) continue;
      const holding = kept.find(([a, b]) => pos >= a && pos <= b);
      // Round the caret: kept while it stays clear of the stretch's ends.
      if (!holding || (pos - holding[0] < SLACK && holding[0] > start) || (holding[1] - pos < SLACK && holding[1] < end)) wanted.push(around(pos, start, end));
    }
    let drawn: [number, number][];
    if (view && view.pos >= start && view.pos <= end) {
      // The view moved: its stretch and the caret's, nothing else.
      const caret = kept.filter(([a, b]) => (head >= a && head <= b) || (anchor >= a && anchor <= b));
      drawn = merge([around(view.pos, start, end, Math.max(HALF, view.half)), ...caret, ...wanted]);
    } else if (kept.length === 0 && wanted.length === 0) drawn = [around(start, start, end)];
    else drawn = merge([...kept, ...wanted]);
    return { start, end, drawn };
  });
  if (!tr.docChanged && !redraw && sameBlocks(blocks, prev.blocks)) return prev;
  // Edits inside a drawn stretch only move the boxes: mapping keeps their widgets.
  const decorations =
    redraw || !tr.docChanged || !sameShape(prev.blocks, blocks, tr)
      ? decorationsFor(doc, blocks, pixelsPerChar)
      : prev.decorations.map(tr.mapping, doc);
  return { blocks, decorations, pixelsPerChar };
}

/** The same blocks with the same stretches, the edit's shift aside. */
function sameShape(before: LongBlock[], after: LongBlock[], tr: Transaction): boolean {
  return (
    before.length === after.length &&
    before.every((b, i) => {
      const a = after[i];
      if (tr.mapping.map(b.start) !== a.start || b.drawn.length !== a.drawn.length) return false;
      return b.drawn.every(([x, y], j) => {
        // A hidden stretch that changed length needs a box of another size.
        const [p, q] = a.drawn[j];
        return tr.mapping.map(x, -1) === p && (tr.mapping.map(y, 1) === q || q === a.end);
      });
    })
  );
}

/** The long block holding `pos`, if any. */
function blockAt(state: EditorState, pos: number): LongBlock | undefined {
  return longLinesKey.getState(state)?.blocks.find((b) => pos >= b.start && pos <= b.end);
}

// ---------------------------------------------------------------------------------------
// Typing: the key's text goes into the model, as ProseMirror would put it there after reading
// the page; reading a block of megabytes back from the page is what made a key take seconds.

function typeText(view: EditorView, text: string): boolean {
  const { from, to } = view.state.selection;
  const insert = () => {
    const tr = view.state.tr.insertText(text, from, to);
    return tr.scrollIntoView();
  };
  if (!view.someProp('handleTextInput', (f) => f(view, from, to, text, insert))) view.dispatch(insert());
  return true;
}

function inLongBlock(view: EditorView): boolean {
  const { selection } = view.state;
  return selection instanceof TextSelection && !!blockAt(view.state, selection.from) && !!blockAt(view.state, selection.to);
}

/** The length of the character before or after `pos` in its text (a surrogate pair is one); 0 where no text is. */
function charLength(state: EditorState, pos: number, direction: -1 | 1): number {
  const $pos = state.doc.resolve(pos);
  const node = direction < 0 ? $pos.nodeBefore : $pos.nodeAfter;
  if (!node?.isText || !node.text) return 0;
  const text = node.text;
  const pair = (high: number, low: number) => high >= 0xd800 && high <= 0xdbff && low >= 0xdc00 && low <= 0xdfff;
  if (direction < 0) return text.length >= 2 && pair(text.charCodeAt(text.length - 2), text.charCodeAt(text.length - 1)) ? 2 : 1;
  return text.length >= 2 && pair(text.charCodeAt(0), text.charCodeAt(1)) ? 2 : 1;
}

function deleteChar(view: EditorView, direction: -1 | 1): boolean {
  const { selection } = view.state;
  const { from, to, empty } = selection;
  let tr: Transaction;
  if (!empty) tr = view.state.tr.deleteSelection();
  else {
    const size = charLength(view.state, from, direction);
    if (size === 0) return false;
    tr = direction < 0 ? view.state.tr.delete(from - size, from) : view.state.tr.delete(to, to + size);
  }
  view.dispatch(tr.scrollIntoView());
  return true;
}

function handleKeyPress(view: EditorView, event: KeyboardEvent): boolean {
  if (!event.charCode || (event.ctrlKey && !event.altKey) || event.metaKey || view.composing) return false;
  if (!inLongBlock(view)) return false;
  const text = String.fromCharCode(event.charCode);
  if (/[\r\n]/.test(text)) return false;
  return typeText(view, text);
}

function handleKeyDown(view: EditorView, event: KeyboardEvent): boolean {
  if (event.ctrlKey || event.metaKey || event.altKey || view.composing) return false;
  if (event.key !== 'Backspace' && event.key !== 'Delete') return false;
  if (!inLongBlock(view)) return false;
  return deleteChar(view, event.key === 'Backspace' ? -1 : 1);
}

// ---------------------------------------------------------------------------------------
// The view side: the drawn stretch follows the part of a block in view, and the boxes' height
// per character follows what has been drawn.

class LongLinesView {
  private frame = 0;

  constructor(private readonly view: EditorView) {
    document.addEventListener('scroll', this.onScroll, { capture: true, passive: true });
    window.addEventListener('resize', this.onScroll);
  }

  update(): void {
    if (longLinesKey.getState(this.view.state)?.blocks.length) this.schedule();
  }

  destroy(): void {
    if (this.frame) cancelAnimationFrame(this.frame);
    document.removeEventListener('scroll', this.onScroll, { capture: true });
    window.removeEventListener('resize', this.onScroll);
  }

  private readonly onScroll = () => {
    if (longLinesKey.getState(this.view.state)?.blocks.length) this.schedule();
  };

  private schedule(): void {
    if (!this.frame) this.frame = requestAnimationFrame(() => this.follow());
  }

  /** A box in view: draw the text it stands for. Boxes sized anew from what is drawn. */
  private follow(): void {
    this.frame = 0;
    const view = this.view;
    if (view.isDestroyed || view.composing || !view.dom.isConnected) return;
    const spacers = view.dom.querySelectorAll<HTMLElement>(`.${SPACER_CLASS}`);
    if (spacers.length === 0) return;
    this.calibrate(spacers);
    const height = window.innerHeight;
    for (const el of view.dom.querySelectorAll<HTMLElement>(`.${SPACER_CLASS}`)) {
      const rect = el.getBoundingClientRect();
      if (rect.bottom < -height / 2 || rect.top > height * 1.5 || rect.height <= 0) continue;
      const pos = view.posAtDOM(el, 0);
      const chars = Number(el.dataset.chars) || 0;
      // The place in the hidden text that the middle of the view stands for, drawn with a
      // view and a half on each side, so the boxes left stand well clear of the view.
      const share = Math.min(1, Math.max(0, (height / 2 - rect.top) / rect.height));
      const at = pos - chars + Math.round(share * chars);
      const half = Math.ceil((height * 1.5) / (longLinesKey.getState(view.state)?.pixelsPerChar ?? INITIAL.pixelsPerChar));
      // A box across the middle of the view: its text at that share stands there once drawn.
      // A box off the middle: what is in view stays where it is.
      const across = rect.top < height / 2 && rect.bottom > height / 2;
      const anchor = across ? { pos: at, top: height / 2 } : this.anchor();
      view.dispatch(view.state.tr.setMeta(longLinesKey, { pos: at, half } satisfies ViewMeta).setMeta('addToHistory', false));
      if (anchor) this.scrollBy(view.coordsAtPos(anchor.pos).top - anchor.top);
      return;
    }
  }

  private scrollBy(delta: number): void {
    if (Math.abs(delta) < 1) return;
    const scroller = scrollParent(this.view.dom);
    if (scroller) scroller.scrollTop += delta;
    else window.scrollBy(0, delta);
  }

  /** A place in drawn text in view, to hold still while the boxes change size: the caret, else the middle of the view. */
  private anchor(): { pos: number; top: number } | null {
    const view = this.view;
    const height = window.innerHeight;
    const head = view.state.selection.head;
    const caret = view.coordsAtPos(head);
    if (caret.top >= 0 && caret.bottom <= height) return { pos: head, top: caret.top };
    const found = view.posAtCoords({ left: view.dom.getBoundingClientRect().left + 20, top: height / 2 });
    if (!found) return null;
    return { pos: found.pos, top: view.coordsAtPos(found.pos).top };
  }

  /** Height per character from the drawn text of the long blocks. */
  private calibrate(spacers: NodeListOf<HTMLElement>): void {
    const state = longLinesKey.getState(this.view.state);
    if (!state) return;
    let chars = 0;
    let pixels = 0;
    const seen = new Set<Element>();
    for (const el of spacers) {
      const block = el.parentElement;
      if (!block || seen.has(block)) continue;
      seen.add(block);
      let hiddenPixels = 0;
      block.querySelectorAll<HTMLElement>(`:scope > .${SPACER_CLASS}`).forEach((s) => (hiddenPixels += s.getBoundingClientRect().height));
      const pos = this.view.posAtDOM(block, 0);
      const info = state.blocks.find((b) => pos >= b.start - 1 && pos <= b.end);
      if (!info) continue;
      chars += info.drawn.reduce((sum, [a, b]) => sum + b - a, 0);
      pixels += block.getBoundingClientRect().height - hiddenPixels;
    }
    if (chars < 2_000 || pixels <= 0) return;
    const measured = pixels / chars;
    if (Math.abs(measured - state.pixelsPerChar) / state.pixelsPerChar > 0.2) {
      const anchor = this.anchor();
      this.view.dispatch(this.view.state.tr.setMeta(longLinesKey, { pixelsPerChar: measured } satisfies RedrawMeta).setMeta('addToHistory', false));
      if (anchor) this.scrollBy(this.view.coordsAtPos(anchor.pos).top - anchor.top);
    }
  }
}

export function longLinesPlugin(): Plugin<LongState> {
  return new Plugin<LongState>({
    key: longLinesKey,
    state: {
      init: (_config, state) => applyLong(state.tr, INITIAL, state),
      apply: (tr, prev, _old, state) => applyLong(tr, prev, state),
    },
    props: {
      decorations: (state) => longLinesKey.getState(state)?.decorations,
      handleKeyPress,
      handleKeyDown,
    },
    view: (view) => new LongLinesView(view),
  });
}

/** Draws a stretch at a time of a textblock too long to lay out whole. */
export const LongLines = Extension.create({
  name: 'longLines',
  addProseMirrorPlugins() {
    return [longLinesPlugin()];
  },
});
