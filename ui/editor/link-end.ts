import type { MarkType } from '@tiptap/pm/model';
import { Plugin, PluginKey } from '@tiptap/pm/state';

// A caret put at a link's end (a click, an arrow key) types plain text: the link's address
// must not swallow what comes after it. Typing on from inside a link, or from a link just
// applied at the caret, still continues it: only a move of the caret alone drops the link.
export function linkEndPlugin(link: MarkType): Plugin {
  return new Plugin({
    key: new PluginKey('linkEnd'),
    appendTransaction(transactions, _old, state) {
      if (transactions.some((tr) => tr.docChanged || tr.storedMarksSet)) return null;
      if (!transactions.some((tr) => tr.selectionSet)) return null;
      const { selection } = state;
      if (!selection.empty || state.storedMarks) return null;
      const $caret = selection.$from;
      const before = $caret.nodeBefore;
      const after = $caret.nodeAfter;
      const linkBefore = before ? link.isInSet(before.marks) : undefined;
      if (!linkBefore || (after && linkBefore.isInSet(after.marks))) return null;
      return state.tr.setStoredMarks(linkBefore.removeFromSet($caret.marks()));
    },
  });
}
