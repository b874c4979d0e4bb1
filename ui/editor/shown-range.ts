import type { EditorView } from '@tiptap/pm/view';

/** The document positions at the top and bottom of the editor's part of the window. */
export function shownRange(view: EditorView): [number, number] | null {
  const rect = view.dom.getBoundingClientRect();
  const top = Math.max(rect.top, 0) + 1;
  const bottom = Math.min(rect.bottom, window.innerHeight) - 1;
  if (bottom <= top || rect.width === 0) return null;
  const x = rect.left + rect.width / 2;
  try {
    const from = view.posAtCoords({ left: x, top })?.pos ?? 0;
    const to = view.posAtCoords({ left: x, top: bottom })?.pos ?? view.state.doc.content.size;
    return [from, Math.max(from, to)];
  } catch {
    return null; // no layout to ask
  }
}
