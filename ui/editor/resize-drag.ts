import type { EditorView } from '@tiptap/pm/view';

/**
 * Follows a resize drag from a press on a handle to the release. Listeners sit on the
 * whole document so the pointer may leave the element; `onMove` and `onRelease` get
 * the horizontal distance from the press (vertical movement does not matter).
 */
export function followHorizontalDrag(
  press: MouseEvent,
  onMove: (dx: number) => void,
  onRelease: (dx: number) => void,
): void {
  const doc = (press.target as Node | null)?.ownerDocument ?? document;
  const startX = press.clientX;
  const move = (event: MouseEvent) => onMove(event.clientX - startX);
  const release = (event: MouseEvent) => {
    doc.removeEventListener('mousemove', move);
    doc.removeEventListener('mouseup', release);
    onRelease(event.clientX - startX);
  };
  doc.addEventListener('mousemove', move);
  doc.addEventListener('mouseup', release);
}

/** Merges `attrs` into the node at `pos` as one document change (one undo step). */
export function setNodeAttrs(view: EditorView, pos: number | undefined, attrs: Record<string, unknown>): void {
  if (typeof pos !== 'number') return;
  const node = view.state.doc.nodeAt(pos);
  if (!node) return;
  view.dispatch(view.state.tr.setNodeMarkup(pos, undefined, { ...node.attrs, ...attrs }));
}

/** The position of a node view's node, or undefined when it has left the document. */
export function positionOf(getPos: () => number | undefined): number | undefined {
  try {
    return getPos();
  } catch {
    return undefined;
  }
}
