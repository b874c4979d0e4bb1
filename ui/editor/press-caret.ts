import type { Editor } from '@tiptap/core';
import { Selection, TextSelection, type Transaction } from '@tiptap/pm/state';
import { Mapping } from '@tiptap/pm/transform';

/**
 * A plain press in the document's text, held while earlier keys go in: the point is read as
 * the press arrives, on the document the person saw, and follows the edits made before it
 * acts, so the caret lands where they pressed (Shift extends the selection to it). Answers
 * null for a press outside the editable text (a picture, a checkbox, anything else), which is
 * left to events.
 */
export function holdPressInDocument(editor: Editor, press: MouseEvent): (() => boolean) | null {
  const { view } = editor;
  if (view.isDestroyed || press.detail > 1 || press.ctrlKey || press.altKey || press.metaKey) return null;
  const element = document.elementFromPoint(press.clientX, press.clientY);
  if (!element || !view.dom.contains(element) || element.closest('[contenteditable="false"]')) return null;
  const at = view.posAtCoords({ left: press.clientX, top: press.clientY });
  if (!at) return null;
  const mapping = new Mapping();
  const follow = ({ transaction }: { transaction: Transaction }) => {
    if (transaction.docChanged) mapping.appendMapping(transaction.mapping);
  };
  editor.on('transaction', follow);
  return () => {
    editor.off('transaction', follow);
    if (view.isDestroyed) return false;
    const { doc, selection } = view.state;
    // Text typed at the very point pressed goes before the caret, as it was typed before the press.
    const pos = Math.min(Math.max(mapping.map(at.pos, 1), 0), doc.content.size);
    const head = doc.resolve(pos);
    const chosen = head.parent.inlineContent
      ? press.shiftKey ? TextSelection.between(selection.$anchor, head) : TextSelection.create(doc, pos)
      : Selection.near(head);
    view.focus();
    view.dispatch(view.state.tr.setSelection(chosen).scrollIntoView());
    return true;
  };
}
