import { TextSelection } from '@tiptap/pm/state';
import type { EditorView } from '@tiptap/pm/view';

/**
 * Does what a plain press in the document's text does, for a press that is replayed later:
 * the caret goes to the point (Shift extends the selection to it). Answers false for a point
 * outside the editable text (a picture, a checkbox, anything else), which is left to events.
 */
export function placeCaretAtPress(view: EditorView, press: MouseEvent): boolean {
  if (view.isDestroyed || press.detail > 1 || press.ctrlKey || press.altKey || press.metaKey) return false;
  const element = document.elementFromPoint(press.clientX, press.clientY);
  if (!element || !view.dom.contains(element) || element.closest('[contenteditable="false"]')) return false;
  const at = view.posAtCoords({ left: press.clientX, top: press.clientY });
  if (!at) return false;
  const { doc, selection } = view.state;
  const head = doc.resolve(at.pos);
  const chosen = press.shiftKey ? TextSelection.between(selection.$anchor, head) : TextSelection.between(head, head);
  view.focus();
  view.dispatch(view.state.tr.setSelection(chosen).scrollIntoView());
  return true;
}
