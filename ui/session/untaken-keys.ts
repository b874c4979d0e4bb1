// Keys the host handed to a page that was then lost (its web process stopped answering or
// crashed) before the page held them in its draft: the host names them to the next page, with
// the caret the draft had, and they are typed again there, once. What cannot be typed again (a
// key after Backspace, an arrow or a shortcut, or text whose place is gone) is named instead.
import type { Editor } from '@tiptap/core';
import { TextSelection } from '@tiptap/pm/state';
import type { UntakenKeys } from './protocol-types';

/** How much of the text before the caret goes with it, to know the place again. */
export const CARET_CONTEXT = 32;

/** The caret's place and the text before it in its block, as the host keeps them with a draft. */
export function caretOf(editor: Editor): { caret: number; before: string } {
  const { $head } = editor.state.selection;
  const before = $head.parent.isTextblock
    ? $head.parent.textBetween(Math.max(0, $head.parentOffset - CARET_CONTEXT), $head.parentOffset, undefined, '\ufffc')
    : '';
  return { caret: $head.pos, before };
}

/** Types the keys again where the draft's caret was; answers what to tell the person. */
export function replayUntakenKeys(editor: Editor, keys: UntakenKeys): string {
  const quoted = (text: string) => `\u201c${text.replace(/\n/g, '\u21b5')}\u201d`;
  const parts: string[] = [];
  if (keys.text) {
    if (placeCaret(editor, keys)) {
      keys.text.split('\n').forEach((line, i) => {
        if (i > 0) editor.commands.splitBlock();
        if (line) editor.view.dispatch(editor.state.tr.insertText(line).scrollIntoView());
      });
      parts.push(`What you typed while the window was not responding was typed again: ${quoted(keys.text)}.`);
    } else {
      parts.push(`What you typed while the window was not responding could not be put back: ${quoted(keys.text)}.`);
    }
  }
  if (keys.other > 0) {
    const what = keys.other === 1 ? '1 key' : `${keys.other} keys`;
    const lead = keys.text ? `${what} typed after it` : `${what} typed while the window was not responding`;
    const named = keys.rest ? `: ${quoted(keys.rest)}` : '';
    if (keys.place) parts.push(`${lead} went to ${keys.place}, not into the document, and ${keys.other === 1 ? 'was' : 'were'} not typed again${named}.`);
    else parts.push(`${lead} (a deletion, a move or a shortcut among them) could not be replayed${named}.`);
  }
  return parts.join(' ');
}

/** Puts the caret where the draft had it, if that place still reads as it did. */
function placeCaret(editor: Editor, keys: UntakenKeys): boolean {
  const doc = editor.state.doc;
  if (keys.caret === null || keys.caret < 0 || keys.caret > doc.content.size) return false;
  const $pos = doc.resolve(keys.caret);
  if (!$pos.parent.isTextblock) return false;
  const before = $pos.parent.textBetween(Math.max(0, $pos.parentOffset - CARET_CONTEXT), $pos.parentOffset, undefined, '\ufffc');
  if (before !== keys.before) return false;
  editor.view.dispatch(editor.state.tr.setSelection(TextSelection.create(doc, keys.caret)));
  editor.commands.focus();
  return true;
}
