// Pictures pasted or dropped into a document become files in `images/` beside it, linked by
// a relative path. A document with no file yet keeps them as data URLs until its first save,
// which moves them into the folder.
import type { Editor as TiptapEditor } from '@tiptap/core';
import * as host from './host';

const DATA_PICTURE = /^data:image\//i;

/** Stores a picture beside the document at `documentPath`; answers its relative path. */
export function storeBeside(documentPath: string, dataUrl: string, name: string): Promise<string> {
  return host.savePicture(documentPath, name, dataUrl);
}

/**
 * Before a document's first save to `documentPath`: each data-URL picture is written to
 * `images/` there, under the file name it came with (`names`) where known, and the picture
 * takes its relative path. One picture that fails stays as it
 * was; the others still move.
 */
export async function moveDataPictures(editor: TiptapEditor, documentPath: string, names: ReadonlyMap<string, string> = new Map()): Promise<void> {
  const found: { src: string; alt: string }[] = [];
  editor.state.doc.descendants((node) => {
    if (node.type.name === 'image' && typeof node.attrs.src === 'string' && DATA_PICTURE.test(node.attrs.src))
      found.push({ src: node.attrs.src, alt: typeof node.attrs.alt === 'string' ? node.attrs.alt : '' });
  });
  if (found.length === 0) return;
  const moved = new Map<string, string>();
  for (const { src, alt } of found) {
    if (moved.has(src)) continue;
    try {
      moved.set(src, await storeBeside(documentPath, src, names.get(src) || alt || 'pasted'));
    } catch (error) {
      console.error('moving a picture beside the document failed; it stays in the document', error);
    }
  }
  if (moved.size === 0 || editor.isDestroyed) return;
  const { tr } = editor.state;
  editor.state.doc.descendants((node, pos) => {
    const target = node.type.name === 'image' ? moved.get(node.attrs.src) : undefined;
    if (target) tr.setNodeMarkup(pos, undefined, { ...node.attrs, src: target });
  });
  editor.view.dispatch(tr);
}
