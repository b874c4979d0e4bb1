import { Extension } from '@tiptap/core';

/**
 * Tab never leaves the editor: in a list item it indents (Shift+Tab outdents), in a table
 * it moves between cells, and anywhere else it does nothing. Left to the browser, Tab moves
 * the focus out of the editor and the typing after it is lost.
 */
export const TabKeys = Extension.create({
  name: 'tabKeys',
  // After the lists' and the table's own Tab keys, which take it where they apply.
  priority: 10,
  addKeyboardShortcuts() {
    const sink = () => this.editor.commands.sinkListItem('listItem') || this.editor.commands.sinkListItem('taskItem');
    const lift = () => this.editor.commands.liftListItem('listItem') || this.editor.commands.liftListItem('taskItem');
    return {
      Tab: () => sink() || true,
      'Shift-Tab': () => lift() || true,
    };
  },
});
