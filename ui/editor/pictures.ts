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

/**
 * Where a pasted or dropped picture goes: given it as a data URL and its file name, answers
 * the address to write in the document (a file beside a saved document, else the data URL).
 */
export type PictureStore = (dataUrl: string, name: string) => Promise<string>;

const keepInDocument: PictureStore = (dataUrl) => Promise.resolve(dataUrl);

/** The picture's address from the store; the data URL itself when storing fails, so nothing is lost. */
async function storedAddress(file: File, store: PictureStore): Promise<string> {
  const dataUrl = await readAsDataUrl(file);
  try {
    return await store(dataUrl, file.name);
  } catch (error) {
    console.error('storing the picture failed; it stays in the document', error);
    return dataUrl;
  }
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
  storedAddress(file, store).then(
    (src) => insertAt(view, point, src),
    (error) => console.error('picture drop failed', error),
  );
  return true;
}

/** Pictures dropped from another program, which the host read: they land one after another at the point. */
export async function insertDroppedPictures(
  view: EditorView,
  point: { left: number; top: number },
  pictures: { name: string; src: string }[],
  store: PictureStore = keepInDocument,
): Promise<void> {
  for (const picture of pictures.slice().reverse()) {
    let src = picture.src;
    try {
      src = await store(picture.src, picture.name);
    } catch (error) {
      console.error('storing the picture failed; it stays in the document', error);
    }
    insertAt(view, point, src);
  }
}

/**
 * Takes a pasted picture: when the clipboard holds one, it alone is inserted (in place
 * of the selection as it is once the file has been read) and the rest of the
 * clipboard is ignored. Returns true when the paste was taken.
 */
export function handlePicturePaste(view: EditorView, event: ClipboardEvent, store: PictureStore = keepInDocument): boolean {
  const items = event.clipboardData?.items;
  if (!items) return false;
  const item = Array.from(items).find((candidate) => isPicture(candidate.type));
  if (!item) return false;
  event.preventDefault();
  const file = item.getAsFile();
  if (!file) {
    console.error('picture paste failed: clipboard item has no file');
    return true;
  }
  void insertPictureFile(view, file, store);
  return true;
}

/** A picture file (pasted or chosen) in place of the selection as it is once the file has been read. */
export async function insertPictureFile(view: EditorView, file: File, store: PictureStore = keepInDocument): Promise<void> {
  try {
    const src = await storedAddress(file, store);
    if (view.isDestroyed) return;
    view.dispatch(view.state.tr.replaceSelectionWith(pictureNode(view, src)).scrollIntoView());
    view.focus();
  } catch (error) {
    console.error('inserting the picture failed', error);
  }
}
