import type { EditorView } from '@tiptap/pm/view';
import { blockOffsets } from './block-index';
import { blockElements, firstEndingBelow, lastStartingAbove } from './drawn-measuring';

/**
 * The document positions at the top and bottom of the editor's part of the window, widened to
 * whole top-level blocks. Found by halving over the blocks' boxes: asking the view for the
 * position at a point reads the box of every top-level block before it, which in a long
 * document took a tenth of a second.
 */
export function shownRange(view: EditorView): [number, number] | null {
  const rect = view.dom.getBoundingClientRect();
  const top = Math.max(rect.top, 0) + 1;
  const bottom = Math.min(rect.bottom, window.innerHeight) - 1;
  if (bottom <= top || rect.width === 0) return null;
  const blocks = blockElements(view);
  if (blocks && blocks.length > 0) {
    const offsets = blockOffsets(view.state.doc);
    const first = Math.min(blocks.length - 1, firstEndingBelow(blocks, top));
    const last = Math.max(first, lastStartingAbove(blocks, bottom));
    return [offsets[first], offsets[last + 1]];
  }
  const x = rect.left + rect.width / 2;
  try {
    const from = view.posAtCoords({ left: x, top })?.pos ?? 0;
    const to = view.posAtCoords({ left: x, top: bottom })?.pos ?? view.state.doc.content.size;
    return [from, Math.max(from, to)];
  } catch {
    return null; // no layout to ask
  }
}
