// Pictures pasted or dropped into a document become files in `images/` beside it, linked by
// a relative path. A document with no file yet keeps them as data URLs until its first save,
// which moves them into the folder.
import type { Editor as TiptapEditor } from '@tiptap/core';
import { isBlobAddress, picturesArrived, storeBlobPictures, type PictureStore } from '../editor/pictures';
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

/**
 * Before a save: waits for pictures still on their way in, then stores any `blob:` picture
 * left in the document through `store`, so a saved file never holds a page-local address.
 * One that cannot be read any more is left out. Answers how many were left out.
 */
export async function settlePictures(editor: TiptapEditor, store: PictureStore): Promise<number> {
  await picturesArrived(editor.view);
  const sources = new Set<string>();
  editor.state.doc.descendants((node) => {
    if (node.type.name === 'image' && isBlobAddress(node.attrs.src)) sources.add(node.attrs.src);
  });
  if (sources.size === 0 || editor.isDestroyed) return 0;
  const stored = await storeBlobPictures(sources, store);
  if (editor.isDestroyed) return 0;
  // Node by node, so every untouched block stays the one the file was read into.
  const found: { pos: number; size: number; src: string | null }[] = [];
  editor.state.doc.descendants((node, pos) => {
    if (node.type.name === 'image' && isBlobAddress(node.attrs.src))
      found.push({ pos, size: node.nodeSize, src: stored.get(node.attrs.src) ?? null });
  });
  const { tr } = editor.state;
  for (const { pos, size, src } of found.reverse()) {
    if (src) tr.setNodeAttribute(pos, 'src', src);
    else tr.delete(pos, pos + size);
  }
  editor.view.dispatch(tr);
  return found.filter((picture) => !picture.src).length;
}
