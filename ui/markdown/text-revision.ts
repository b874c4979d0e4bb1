import { Extension } from '@tiptap/core';

/**
 * The document's text revision: which reading of its Markdown text its blocks came from.
 * Reading edited text in again changes it, so that edit is an edit of the document even
 * where no block changed (a link definition, a blank line), and undo brings the earlier
 * reading back with the blocks it restores.
 */
export const TextRevision = Extension.create({
  name: 'textRevision',
  addGlobalAttributes() {
    return [{ types: ['doc'], attributes: { textRevision: { default: 0, rendered: false } } }];
  },
});
