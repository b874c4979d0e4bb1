import { getMarkRange, type Editor } from '@tiptap/core';
import { addressFromInput } from './link-address';

/**
 * Sets the address of the whole link around the selection (a bare domain gets
 * `https://`, a relative path stays relative), or removes that link when
 * `href` is empty. An address the link library refuses changes nothing at all, not even
 * the selection. With a collapsed selection outside any link, the text typed next
 * becomes the link.
 */
export function applyLinkAtSelection(editor: Editor, typed: string): boolean {
  const href = addressFromInput(typed);
  if (href === '') return editor.chain().focus().extendMarkRange('link').unsetLink().run();
  if (!editor.can().chain().extendMarkRange('link').setLink({ href }).run()) return false;
  return editor.chain().focus().extendMarkRange('link').setLink({ href }).run();
}

/**
 * Applies `href` to the link drawn by `element` (see `applyLinkAtSelection`). Throws when
 * the element no longer stands for a link in the document.
 */
export function applyLinkAtElement(editor: Editor, element: Element, href: string): boolean {
  if (!element.isConnected || !editor.view.dom.contains(element)) throw new Error('the link has left the document');
  const inside = editor.view.posAtDOM(element, 0) + 1;
  const linkType = editor.schema.marks.link;
  if (inside > editor.state.doc.content.size || !getMarkRange(editor.state.doc.resolve(inside), linkType)) {
    throw new Error('no link at the link element');
  }
  editor.commands.setTextSelection(inside);
  return applyLinkAtSelection(editor, href);
}
