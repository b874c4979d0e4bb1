import { Fragment, Slice, type Node as ProseMirrorNode } from '@tiptap/pm/model';
import type { EditorView } from '@tiptap/pm/view';

/** Reads a file as a data URL; rejects when the file cannot be read. */
export function readAsDataUrl(file: Blob): Promise<string> {
  return new Promise((resolve, reject) => {
    const reader = new FileReader();
    reader.onload = () => (typeof reader.result === 'string' ? resolve(reader.result) : reject(new Error('no data')));
    reader.onerror = () => reject(reader.error ?? new Error('read failed'));
    reader.readAsDataURL(file);
  });
}

const isPicture = (type: string | undefined) => !!type && type.startsWith('image/');

/** A page-local address that means nothing once the page is gone: never written to a file. */
export const isBlobAddress = (src: unknown): src is string => typeof src === 'string' && /^blob:/i.test(src);

const two = (n: number) => String(n).padStart(2, '0');

/** The name for a picture that came without one, from when it arrived: `pasted-2026-12-17-153012`. */
export function pastedPictureName(at: Date): string {
  const day = `${at.getFullYear()}-${two(at.getMonth() + 1)}-${two(at.getDate())}`;
  return `pasted-${day}-${two(at.getHours())}${two(at.getMinutes())}${two(at.getSeconds())}`;
}

/** The picture behind a `blob:` address of this page, as a data URL. */
export async function blobAsDataUrl(src: string): Promise<string> {
  const response = await fetch(src);
  if (!response.ok) throw new Error(`reading ${src} failed: ${response.status}`);
  const blob = await response.blob();
  if (!isPicture(blob.type)) throw new Error(`${src} is not a picture (${blob.type || 'no type'})`);
  return readAsDataUrl(blob);
}

const PASTE_READ_MS = 1000;

/**
 * Pictures on their way into one view's document: a save waits for them, so it never
 * writes the document without a picture pasted just before it, nor with a passing address.
 */
class PictureArrivals {
  readonly pending = new Set<Promise<unknown>>();
  /**
   * Ends the paste whose content the editor is still reading (ProseMirror lets WebKit paste
   * into a hidden element and reads it a moment later): its pictures are on their way too.
   */
  endPaste: (() => void) | undefined;

  track<T>(work: Promise<T>): Promise<T> {
    this.pending.add(work);
    const done = () => this.pending.delete(work);
    work.then(done, done);
    return work;
  }
}

const ARRIVALS = Symbol('pictureArrivals');

/** The view's own arrivals, made with its first picture. */
function arrivals(view: EditorView): PictureArrivals {
  const holder = view as EditorView & { [ARRIVALS]?: PictureArrivals };
  return (holder[ARRIVALS] ??= new PictureArrivals());
}

function whileArriving<T>(view: EditorView, work: Promise<T>): Promise<T> {
  return arrivals(view).track(work);
}

/** At a paste event, before the editor reads what was pasted. */
export function pasteStarted(view: EditorView): void {
  const arriving = arrivals(view);
  arriving.endPaste?.();
  let done = () => {};
  const read = new Promise<void>((resolve) => {
    const timer = setTimeout(resolve, PASTE_READ_MS);
    done = () => {
      clearTimeout(timer);
      resolve();
    };
  });
  arriving.endPaste = done;
  void arriving.track(read);
}

function pasteRead(view: EditorView): void {
  const arriving = arrivals(view);
  arriving.endPaste?.();
  arriving.endPaste = undefined;
}

/** Resolves once no pasted or dropped picture is still on its way into the view's document. */
export async function picturesArrived(view: EditorView): Promise<void> {
  const { pending } = arrivals(view);
  while (pending.size > 0) await Promise.allSettled([...pending]);
}

/** `fragment` with each picture replaced by what `replace` answers for it, or left out where that is null. */
export function mapPictures(fragment: Fragment, replace: (picture: ProseMirrorNode) => ProseMirrorNode | null): Fragment {
  const nodes: ProseMirrorNode[] = [];
  fragment.forEach((node) => {
    if (node.type.name === 'image') {
      const kept = replace(node);
      if (kept) nodes.push(kept);
    } else nodes.push(node.isLeaf ? node : node.copy(mapPictures(node.content, replace)));
  });
  return Fragment.from(nodes);
}

/**
 * Where each `blob:` picture among `sources` goes: the store's address for its bytes under a
 * name from the time, or null when it cannot be read (its page-local address would be lost anyway).
 */
export async function storeBlobPictures(sources: Iterable<string>, store: PictureStore, at = new Date()): Promise<Map<string, string | null>> {
  const stored = new Map<string, string | null>();
  for (const src of sources) {
    if (stored.has(src) || !isBlobAddress(src)) continue;
    let dataUrl: string;
    try {
      dataUrl = await blobAsDataUrl(src);
    } catch (error) {
      console.error('a pasted picture could not be read; it is left out', error);
      stored.set(src, null);
      continue;
    }
    stored.set(src, await storeOrKeep(dataUrl, pastedPictureName(at), store));
  }
  return stored;
}

function blobSources(fragment: Fragment): string[] {
  const found: string[] = [];
  fragment.descendants((node) => {
    if (node.type.name === 'image' && isBlobAddress(node.attrs.src)) found.push(node.attrs.src);
  });
  return found;
}

/**
 * Where a pasted or dropped picture goes: given it as a data URL and its file name, answers
 * the address to write in the document (a file beside a saved document, else the data URL).
 */
export type PictureStore = (dataUrl: string, name: string) => Promise<string>;

const keepInDocument: PictureStore = (dataUrl) => Promise.resolve(dataUrl);

/** The picture's address from the store; the data URL itself when storing fails, so nothing is lost. */
async function storeOrKeep(dataUrl: string, name: string, store: PictureStore): Promise<string> {
  try {
    return await store(dataUrl, name);
  } catch (error) {
    console.error('storing the picture failed; it stays in the document', error);
    return dataUrl;
  }
}

async function storedAddress(file: File, store: PictureStore): Promise<string> {
  return storeOrKeep(await readAsDataUrl(file), file.name || pastedPictureName(new Date()), store);
}

function pictureNode(view: EditorView, src: string) {
  return view.state.schema.nodes.image.create({ src });
}

/** Inserts a picture where the point lies, or nowhere when that point is outside the document. */
function insertAt(view: EditorView, point: { left: number; top: number }, src: string): void {
  if (view.isDestroyed) return;
  const at = view.posAtCoords(point);
  if (!at) return;
  view.dispatch(view.state.tr.insert(at.pos, pictureNode(view, src)));
}

/**
 * Takes a dropped picture file: only the first file counts; anything else is left to
 * the editor. The picture lands where it was dropped, or nowhere when that point is
 * outside the document. Returns true when the drop was taken.
 */
export function handlePictureDrop(view: EditorView, event: DragEvent, store: PictureStore = keepInDocument): boolean {
  const file = event.dataTransfer?.files?.[0];
  if (!file || !isPicture(file.type)) return false;
  event.preventDefault();
  const point = { left: event.clientX, top: event.clientY };
  void whileArriving(
    view,
    storedAddress(file, store).then(
      (src) => insertAt(view, point, src),
      (error) => console.error('picture drop failed', error),
    ),
  );
  return true;
}

/** Pictures dropped from another program, which the host read: they land one after another at the point. */
export function insertDroppedPictures(
  view: EditorView,
  point: { left: number; top: number },
  pictures: { name: string; src: string }[],
  store: PictureStore = keepInDocument,
): Promise<void> {
  return whileArriving(view, insertEach(view, point, pictures, store));
}

async function insertEach(view: EditorView, point: { left: number; top: number }, pictures: { name: string; src: string }[], store: PictureStore): Promise<void> {
  for (const picture of pictures.slice().reverse()) {
    insertAt(view, point, await storeOrKeep(picture.src, picture.name, store));
  }
}

/**
 * Takes a pasted picture: when the clipboard holds one, it alone is inserted (in place
 * of the selection as it is once the file has been read) and the rest of the
 * clipboard is ignored. Picture data with no file (what a screenshot tool puts there)
 * reaches the page as `slice`, with `blob:` pictures that WebKit made of it: those are
 * stored as well before the slice goes in. Returns true when the paste was taken.
 */
export function handlePicturePaste(view: EditorView, event: ClipboardEvent, slice?: Slice, store: PictureStore = keepInDocument): boolean {
  try {
    return takePicturePaste(view, event, slice, store);
  } finally {
    pasteRead(view);
  }
}

function takePicturePaste(view: EditorView, event: ClipboardEvent, slice: Slice | undefined, store: PictureStore): boolean {
  const items = event.clipboardData?.items;
  const item = items && Array.from(items).find((candidate) => isPicture(candidate.type));
  if (item) {
    event.preventDefault();
    const file = item.getAsFile();
    if (!file) {
      console.error('picture paste failed: clipboard item has no file');
      return true;
    }
    void insertPictureFile(view, file, store);
    return true;
  }
  if (!slice || blobSources(slice.content).length === 0) return false;
  event.preventDefault();
  void whileArriving(view, insertWithStoredPictures(view, slice, store));
  return true;
}

/** Inserts `slice` in place of the selection once its `blob:` pictures have been stored. */
async function insertWithStoredPictures(view: EditorView, slice: Slice, store: PictureStore): Promise<void> {
  const stored = await storeBlobPictures(blobSources(slice.content), store);
  if (view.isDestroyed) return;
  const content = mapPictures(slice.content, (picture) => {
    const src = stored.get(picture.attrs.src);
    if (src === undefined) return picture;
    return src === null ? null : picture.type.create({ ...picture.attrs, src }, null, picture.marks);
  });
  view.dispatch(view.state.tr.replaceSelection(new Slice(content, slice.openStart, slice.openEnd)).scrollIntoView());
  view.focus();
}

/** Pictures the host read off the clipboard, one after another in place of the selection. */
export function insertPastedPictures(view: EditorView, pictures: { name: string; src: string }[], store: PictureStore = keepInDocument): Promise<void> {
  return whileArriving(view, insertPasted(view, pictures, store));
}

async function insertPasted(view: EditorView, pictures: { name: string; src: string }[], store: PictureStore): Promise<void> {
  const at = new Date();
  for (const picture of pictures) {
    const src = await storeOrKeep(picture.src, picture.name || pastedPictureName(at), store);
    if (view.isDestroyed) return;
    view.dispatch(view.state.tr.replaceSelectionWith(pictureNode(view, src)).scrollIntoView());
  }
  view.focus();
}

/** A picture file (pasted or chosen) in place of the selection as it is once the file has been read. */
export function insertPictureFile(view: EditorView, file: File, store: PictureStore = keepInDocument): Promise<void> {
  return whileArriving(view, insertFile(view, file, store));
}

async function insertFile(view: EditorView, file: File, store: PictureStore): Promise<void> {
  try {
    const src = await storedAddress(file, store);
    if (view.isDestroyed) return;
    view.dispatch(view.state.tr.replaceSelectionWith(pictureNode(view, src)).scrollIntoView());
    view.focus();
  } catch (error) {
    console.error('inserting the picture failed', error);
  }
}
