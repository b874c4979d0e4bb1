import { Selection, TextSelection } from '@tiptap/pm/state';
import type { EditorView } from '@tiptap/pm/view';
import { catchUpWithCaret, viewportOf, type DrawnViewController } from './drawn-measuring';
import { drawnViewKey } from './drawn-state';

// Keys whose target may lie in an undrawn block: the caret moves through the model.

function movePage(view: EditorView, controller: DrawnViewController, direction: 1 | -1, extend: boolean): boolean {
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

const CARET_KEYS = new Set(['ArrowUp', 'ArrowDown', 'ArrowLeft', 'ArrowRight', 'PageUp', 'PageDown', 'Home', 'End']);

export function handleCaretKey(view: EditorView, event: KeyboardEvent, controller: DrawnViewController | null): boolean {
  if (!drawnViewKey.getState(view.state)?.active || event.altKey || event.metaKey) return false;
  if (CARET_KEYS.has(event.key)) catchUpWithCaret(view);
  if (event.key === 'PageDown' || event.key === 'PageUp') {
    if (event.ctrlKey || !controller) return false;
    return movePage(view, controller, event.key === 'PageDown' ? 1 : -1, event.shiftKey);
  }
  if ((event.key === 'Home' || event.key === 'End') && event.ctrlKey) {
    return moveToEdge(view, event.key === 'End' ? 1 : -1, event.shiftKey);
  }
  return false;
}
