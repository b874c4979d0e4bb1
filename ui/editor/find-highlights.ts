import { Extension } from '@tiptap/core';
import { Plugin, type EditorState } from '@tiptap/pm/state';
import type { EditorView } from '@tiptap/pm/view';
import { findKey, findPluginState, findState, firstAtOrAfter, matchNow, type FindHighlightState, type Match } from './find';
import { shownRange } from './shown-range';

// The names the stylesheet paints with ::highlight(…).
export const MATCH_HIGHLIGHT = 'find-match';
export const CURRENT_HIGHLIGHT = 'find-current';

// Matches drawn at most at once, around the part of the document in view: a frame's worth
// of ranges, however many matches there are.
export const MAX_DRAWN = 1000;

/** Whether the engine paints highlights from ranges (the CSS Custom Highlight API). */
function highlightsSupported(): boolean {
  return typeof CSS !== 'undefined' && 'highlights' in CSS && typeof Highlight === 'function' && typeof StaticRange === 'function';
}

/**
 * Paints the matches through the engine's highlight registry: ranges over the editor's text,
 * so neither ProseMirror's view nor the document's DOM changes for them, whatever their
 * number. Only the matches in and near the view get a range; scrolling brings the others.
 * A range points into text nodes that ProseMirror may replace, so the ranges are placed
 * again after every change of the editor's DOM.
 */
export class FindHighlighter {
  private readonly matches = new Highlight();
  private readonly current = new Highlight();
  private frame = 0;
  /** The document positions the drawn matches cover, while drawn from the view. */
  private covered: [number, number] | null = null;
  /** Whether the matches or the DOM under them changed since they were drawn. */
  private stale = false;
  private readonly observer = new MutationObserver(() => this.schedule(true));
  private observing = false;

  constructor(private readonly view: EditorView) {
    this.current.priority = 1;
    CSS.highlights.set(MATCH_HIGHLIGHT, this.matches);
    CSS.highlights.set(CURRENT_HIGHLIGHT, this.current);
    document.addEventListener('scroll', this.onScroll, { capture: true, passive: true });
    window.addEventListener('resize', this.onScroll);
  }

  update(view: EditorView, previous: EditorState): void {
    if (findState(view.state) !== findState(previous) || view.state.doc !== previous.doc) this.schedule(true);
  }

  destroy(): void {
    cancelAnimationFrame(this.frame);
    this.observer.disconnect();
    document.removeEventListener('scroll', this.onScroll, { capture: true });
    window.removeEventListener('resize', this.onScroll);
    if (CSS.highlights.get(MATCH_HIGHLIGHT) === this.matches) CSS.highlights.delete(MATCH_HIGHLIGHT);
    if (CSS.highlights.get(CURRENT_HIGHLIGHT) === this.current) CSS.highlights.delete(CURRENT_HIGHLIGHT);
  }

  // Drawn in the frame, once the layout is ready to be read for the part in view.
  private schedule(stale: boolean): void {
    this.stale ||= stale;
    if (this.frame === 0) this.frame = requestAnimationFrame(this.draw);
  }

  private readonly onScroll = () => {
    if (findState(this.view.state).matches.length > 0) this.schedule(false);
  };

  private readonly draw = () => {
    this.frame = 0;
    if (this.view.isDestroyed) return;
    const state = findState(this.view.state);
    const shown = state.matches.length > 0 ? shownRange(this.view) : null;
    // Scrolled within what is drawn already: nothing to do.
    if (!this.stale && shown && this.covered && shown[0] >= this.covered[0] && shown[1] <= this.covered[1]) return;
    this.stale = false;
    this.matches.clear();
    this.current.clear();
    this.covered = null;
    this.watch(state.matches.length > 0);
    if (state.matches.length === 0) return;
    const [first, last] = this.drawnIndexes(state, shown);
    const place = domPlacer(this.view);
    for (let index = first; index < last; index += 1) {
      if (index === state.current) continue;
      const range = rangeOf(place, matchNow(state, index));
      if (range) this.matches.add(range);
    }
    const current = rangeOf(domPlacer(this.view), matchNow(state, state.current));
    if (current) this.current.add(current);
  };

  /** Indexes [first, last) of the matches to draw: those in and near the view. */
  private drawnIndexes(state: FindHighlightState, shown: [number, number] | null): [number, number] {
    const { matches, current, sinceSearch } = state;
    if (!shown) {
      const first = Math.max(0, Math.min(current - MAX_DRAWN / 2, matches.length - MAX_DRAWN));
      return [first, Math.min(matches.length, first + MAX_DRAWN)];
    }
    // Two views' worth either side, and a few thousand characters at least: a view of
    // pictures or tables holds few.
    const margin = Math.max(2 * (shown[1] - shown[0]), 4000);
    const from = Math.max(0, shown[0] - margin);
    const to = shown[1] + margin;
    this.covered = [from, to];
    // The matches' own positions are those of the search until it runs again.
    const back = sinceSearch?.invert();
    let first = firstAtOrAfter(matches, back ? back.map(from, -1) : from);
    let last = firstAtOrAfter(matches, back ? back.map(to, 1) : to);
    if (first > 0 && matches[first - 1].to > from) first -= 1;
    if (last - first > MAX_DRAWN) {
      // More than can be drawn: those from just above the view down, as far as they go.
      first = Math.max(first, firstAtOrAfter(matches, back ? back.map(shown[0], -1) : shown[0]) - MAX_DRAWN / 10);
      last = first + MAX_DRAWN;
      this.covered = [matchNow(state, first)?.from ?? from, matchNow(state, last - 1)?.from ?? shown[0]];
    }
    return [first, last];
  }

  // While there are matches, any change of the editor's DOM (an edit, a node view drawn
  // again, a block coloured late) may have moved the text under the ranges.
  private watch(on: boolean): void {
    if (on === this.observing) return;
    this.observing = on;
    if (on) this.observer.observe(this.view.dom, { childList: true, characterData: true, subtree: true });
    else this.observer.disconnect();
  }
}

type Place = (pos: number, side: -1 | 1) => { node: Node; offset: number };

function rangeOf(place: Place, match: Match | null): StaticRange | null {
  if (!match) return null;
  try {
    const start = place(match.from, 1);
    const end = place(match.to, -1);
    return new StaticRange({ startContainer: start.node, startOffset: start.offset, endContainer: end.node, endOffset: end.offset });
  } catch {
    return null; // a position the view does not draw
  }
}

/** The part of ProseMirror's view tree that places a position in the DOM. */
interface ViewDesc {
  size: number;
  border: number;
  children: ViewDesc[];
  domFromPos(pos: number, side: number): { node: Node; offset: number };
}

/**
 * Places ascending positions inside text blocks in the editor's DOM. The view's own
 * `domAtPos` counts through the top-level blocks from the first one on every call, which in
 * a long document costs milliseconds per position (18 ms near the end of 31,000 blocks in
 * WebKitGTK); this counts through them once for all the positions of a drawing, then asks
 * the block's own part of the view.
 */
function domPlacer(view: EditorView): Place {
  const children = (view as unknown as { docView?: Partial<ViewDesc> }).docView?.children;
  if (!Array.isArray(children) || typeof children[0]?.domFromPos !== 'function') return (pos, side) => view.domAtPos(pos, side);
  let index = 0;
  let start = 0;
  return (pos, side) => {
    while (index < children.length && start + children[index].size <= pos) {
      start += children[index].size;
      index += 1;
    }
    const child = children[index];
    if (!child || pos <= start) return view.domAtPos(pos, side);
    return child.domFromPos(pos - start - child.border, side);
  };
}

/** Keeps the find bar's matches through edits and paints them, the current one apart. */
export const FindHighlight = Extension.create({
  name: 'findHighlight',
  addProseMirrorPlugins() {
    return [
      new Plugin<FindHighlightState>({
        key: findKey,
        state: findPluginState,
        view: (view) => (highlightsSupported() ? new FindHighlighter(view) : {}),
      }),
    ];
  },
});
