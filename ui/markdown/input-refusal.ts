import type { Editor } from '@tiptap/core';
import { Plugin, PluginKey, type Transaction } from '@tiptap/pm/state';

// Making the editor read-only while a document arrives and editable again after
// it makes WebKit restyle every block of it: seconds for a file of a few
// megabytes. Refusing the input instead leaves the editor as it is.

const LET_THROUGH = 'tessel.letThrough';
/** On the editor's element while input is refused. */
export const ARRIVING_CLASS = 'is-arriving';

/** Marks a transaction that must go through while input is refused. */
export function letThrough(tr: Transaction): Transaction {
  return tr.setMeta(LET_THROUGH, true);
}

/**
 * Until the returned function is called, the editor's document changes only by
 * transactions marked with `letThrough` (and what plugins append to them):
 * typing, pasting, dropping and commands change nothing. The selection still moves.
 */
export function refuseInput(editor: Editor): () => void {
  const key = new PluginKey('refuseInput');
  editor.registerPlugin(
    new Plugin({
      key,
      filterTransaction: (tr) =>
        !tr.docChanged || tr.getMeta(LET_THROUGH) === true || tr.getMeta('appendedTransaction') !== undefined,
      props: {
        // Hides the empty editor's hint while the document is on its way.
        attributes: { class: ARRIVING_CLASS },
        handleDOMEvents: {
          // Typing and deleting change the page before the editor reads them back.
          beforeinput: (_view, event) => {
            event.preventDefault();
            return true;
          },
          // A composition cannot be cancelled: end it by taking the focus away.
          compositionstart: (view) => {
            (view.dom as HTMLElement).blur();
            return true;
          },
        },
      },
    }),
  );
  return () => {
    if (!editor.isDestroyed) editor.unregisterPlugin(key);
  };
}
