import type { EditorView } from '@tiptap/pm/view';
import { scrollParent, viewportOf } from './drawn-measuring';
import { drawNearViewNow } from './drawn-view';

// Kept clear of the visible area's edges, so a target right at an edge counts as hidden.
const EDGE_PX = 4;
// Scrolling draws the blocks around the new view, whose real heights may move the target:
// centred again until it stays put.
const MAX_PASSES = 4;

interface Box {
  top: number;
  bottom: number;
}

function rangeBox(view: EditorView, from: number, to: number): Box | null {
  try {
    const start = view.coordsAtPos(from, 1);
    const end = to > from ? view.coordsAtPos(to, -1) : start;
    return { top: Math.min(start.top, end.top), bottom: Math.max(start.bottom, end.bottom) };
  } catch {
    return null;
  }
}

/**
 * Brings the document's range `from`–`to` into view: nothing moves when it is visible already,
 * otherwise its middle is scrolled to `at` of the visible area's height (the middle by default). Works whether or not the
 * editor has the keys (ProseMirror's own scrolling follows the page's selection only), and
 * in long documents whose blocks are drawn only near the view.
 */
export function revealRange(view: EditorView, from: number, to = from, at = 0.5): void {
  if (view.isDestroyed || !view.dom.isConnected) return;
  const scroller = scrollParent(view.dom);
  let moved = false;
  for (let pass = 0; pass < MAX_PASSES; pass += 1) {
    const box = rangeBox(view, from, to);
    if (!box) return;
    const area = viewportOf(scroller);
    const visible = box.top >= area.top + EDGE_PX && box.bottom <= area.bottom - EDGE_PX;
    if (!moved && visible) return;
    // A range taller than the view shows its start.
    const tall = box.bottom - box.top > area.bottom - area.top - 2 * EDGE_PX;
    const shift = tall ? box.top - area.top - EDGE_PX : (box.top + box.bottom) / 2 - (area.top + (area.bottom - area.top) * at);
    if (moved && Math.abs(shift) < 2) return;
    const before = scroller ? scroller.scrollTop : window.scrollY;
    if (scroller) scroller.scrollTop = before + shift;
    else window.scrollBy(0, shift);
    if ((scroller ? scroller.scrollTop : window.scrollY) === before) return;
    moved = true;
    drawNearViewNow(view);
  }
}
