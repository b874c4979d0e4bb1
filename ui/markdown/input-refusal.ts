import { Extension, type Editor } from '@tiptap/core';
import { Plugin, PluginKey, type EditorState, type Transaction } from '@tiptap/pm/state';

// Making the editor read-only while a document arrives and editable again after
// it makes WebKit restyle every block of it: seconds for a file of a few
// megabytes. Refusing the input instead leaves the editor as it is.
//
// The refusing plugin stays in the editor and is switched on and off: adding and
// removing a plugin makes every plugin view anew, and a new drawn view then
// draws every block of the document that has just arrived again.

const LET_THROUGH = 'tessel.letThrough';
/** On the editor's element while input is refused. */
export const ARRIVING_CLASS = 'is-arriving';

/** Marks a transaction that must go through while input is refused. */
export function letThrough(tr: Transaction): Transaction {
  return tr.setMeta(LET_THROUGH, true);
}

// How many arrivals refuse input now: two loads may overlap, and the first to end must not
// let input through while the other is still arriving.
const refusalKey = new PluginKey<number>('inputRefusal');

function refusalPlugin(key: PluginKey<number>, refusing: (state: EditorState) => boolean): Plugin<number> {
  return new Plugin<number>({
    key,
    state: {
      init: () => 0,
      apply: (tr, count) => count + ((tr.getMeta(key) as number | undefined) ?? 0),
    },
    filterTransaction: (tr, state) =>
      !refusing(state) || !tr.docChanged || tr.getMeta(LET_THROUGH) === true || tr.getMeta('appendedTransaction') !== undefined,
    props: {
      // Hides the empty editor's hint while the document is on its way.
      attributes: (state): Record<string, string> => (refusing(state) ? { class: ARRIVING_CLASS } : {}),
      handleDOMEvents: {
        // Typing and deleting change the page before the editor reads them back.
        beforeinput: (view, event) => {
          if (!refusing(view.state)) return false;
          event.preventDefault();
          return true;
        },
        // A composition cannot be cancelled: end it by taking the focus away.
        compositionstart: (view) => {
          if (!refusing(view.state)) return false;
          (view.dom as HTMLElement).blur();
          return true;
        },
      },
    },
  });
}

/** Lets `refuseInput` switch refusal on and off without changing the editor's plugins. */
export const InputRefusal = Extension.create({
  name: 'inputRefusal',
  addProseMirrorPlugins() {
    return [refusalPlugin(refusalKey, (state) => (refusalKey.getState(state) ?? 0) > 0)];
  },
});

function switchRefusal(editor: Editor, on: boolean): void {
  editor.view.dispatch(editor.state.tr.setMeta(refusalKey, on ? 1 : -1).setMeta('addToHistory', false));
}

/**
 * Until the returned function is called, the editor's document changes only by
 * transactions marked with `letThrough` (and what plugins append to them):
 * typing, pasting, dropping and commands change nothing. The selection still moves.
 */
export function refuseInput(editor: Editor): () => void {
  if (refusalKey.getState(editor.state) !== undefined) {
    switchRefusal(editor, true);
    let allowed = false;
    return () => {
      if (allowed || editor.isDestroyed) return;
      allowed = true;
      switchRefusal(editor, false);
    };
  }
  // An editor built without the extension: a plugin of its own for the while.
  const key = new PluginKey<number>('refuseInput');
  editor.registerPlugin(refusalPlugin(key, () => true));
  return () => {
    if (!editor.isDestroyed) editor.unregisterPlugin(key);
  };
}
