// Typed wrappers of the host commands and shell facilities the page uses. Every call to
// the host from the page goes through here; callers decide what a failure means.
import { hostErrorOf, invoke, listen, type HostError } from './host-bridge';
import { isMenuCommand, type DroppedPictures, type FileFilter, type MenuCommand, type WindowInit } from './protocol';

export type { DroppedPictures, WindowInit } from './protocol';

export interface WriteOptions {
  /** Fail instead of replacing a file that already exists. */
  createNew?: boolean;
}

export function readFile(path: string): Promise<string> {
  return invoke('read_file', { path });
}

export async function writeFile(path: string, content: string, options: WriteOptions = {}): Promise<void> {
  await invoke('write_file', options.createNew ? { path, content, create_new: true } : { path, content });
}

/** Writes a picture (a data URL) into `images/` beside the document; answers its relative path. */
export function savePicture(documentPath: string, name: string, dataUrl: string): Promise<string> {
  return invoke('save_picture', { document: documentPath, name, data: dataUrl });
}

export async function renameFile(from: string, to: string): Promise<void> {
  await invoke('rename_file', { from, to });
}

export async function openNewWindow(path?: string | null): Promise<void> {
  await invoke('open_new_window', { path: path ?? null });
}

/** Closes this window without the unsaved-work question (its document was just saved). */
export async function closeWindow(): Promise<void> {
  await invoke('close_window');
}

export async function takeWindowInit(): Promise<WindowInit | null> {
  return (await invoke('take_window_init')) ?? null;
}

export function setDocumentEdited(edited: boolean): void {
  invoke('set_document_edited', { edited }).catch(() => undefined);
}

/** Resolves once the host holds the window's path (or at once when it could not be told). */
export async function setRepresentedFile(path?: string | null): Promise<void> {
  await invoke('set_represented_file', { path: path ? path : null }).catch(() => undefined);
}

/** Keeps the document's unsaved Markdown in the host's drafts journal. */
/** What the page had taken of its keys when it wrote what it hands over, and where its caret was. */
export interface KeysTaken {
  keys: number;
  caret?: number;
  before?: string;
}

export function saveDraft(markdown: string, path: string | null, taken?: KeysTaken): void {
  invoke('save_draft', { markdown, path, ...taken }).catch((error) => console.error('saveDraft failed', error));
}

/** An edit of the draft handed over before; false when the host holds other content. */
export function editDraft(edit: { from: number; to: number; text: string; size: number }, path: string | null, taken?: KeysTaken): Promise<boolean> {
  return invoke('edit_draft', { ...edit, path, ...taken });
}

/** The unsaved changes are gone: the host forgets the draft. */
export function clearDraft(taken?: KeysTaken): void {
  invoke('clear_draft', taken ? { keys: taken.keys } : {}).catch((error) => console.error('clearDraft failed', error));
}

/** The page's keys go to `place` (null: the document) from the `keys`th key on. */
export function aimKeys(keys: number, place: string | null): void {
  invoke('aim_keys', { keys, place }).catch((error) => console.error('aimKeys failed', error));
}

export function setZoom(factor: number): void {
  invoke('set_zoom', { factor }).catch((error) => console.error('setZoom failed', error));
}

export async function setWindowTitle(title: string): Promise<void> {
  try {
    await invoke('window.set_title', { title });
  } catch (error) {
    console.error('setTitle failed', error);
  }
}

/** Starts a native move of the window from a press at client coordinates (x, y). */
export async function startWindowDrag(x: number, y: number): Promise<void> {
  try {
    await invoke('window.start_drag', { x, y });
  } catch (error) {
    console.error('startDragging failed', error);
  }
}

export async function openExternal(url: string): Promise<void> {
  if (!url) return;
  try {
    await invoke('opener.open_url', { url });
  } catch (error) {
    console.error('openExternal failed', error);
  }
}

/** Opens a local file with the desktop's default program; rejects with the reason when it cannot. */
export async function openPath(path: string): Promise<void> {
  await invoke('opener.open_path', { path });
}

const OPEN_FILTERS: FileFilter[] = [
  { name: 'Markdown', extensions: ['md', 'markdown', 'mdown', 'mkd'] },
  { name: 'Text', extensions: ['txt'] },
  { name: 'All Files', extensions: ['*'] },
];

/** The dialogs answer the chosen path, or null when cancelled. */
export function pickOpenPath(): Promise<string | null> {
  return invoke('dialog.open', { filters: OPEN_FILTERS });
}

export function pickSavePath(defaultName: string): Promise<string | null> {
  return invoke('dialog.save', { defaultPath: defaultName, filters: [{ name: 'Markdown', extensions: ['md'] }] });
}

/** The save dialog for an export: one filter, e.g. "HTML" with ["html", "htm"]. */
export function pickExportPath(defaultName: string, filterName: string, extensions: string[]): Promise<string | null> {
  return invoke('dialog.save', { defaultPath: defaultName, filters: [{ name: filterName, extensions }] });
}

export function pickFolder(startFolder?: string | null): Promise<string | null> {
  return invoke('dialog.folder', startFolder ? { defaultPath: startFolder } : {});
}

/** The host wants the newest draft now (the window closes or the app quits). */
export function onFlushDraft(handler: () => void): Promise<() => void> {
  return listen('flush-draft', () => handler());
}

/** Subscribes to the menu commands addressed to this window; names it does not know are dropped. */
export function onMenuCommand(handler: (command: MenuCommand) => void): Promise<() => void> {
  return listen('menu-command', (payload) => {
    if (isMenuCommand(payload)) handler(payload);
  });
}

/** Picture files dropped onto the window from another program, read by the host as data URLs. */
export function onPicturesDropped(handler: (drop: DroppedPictures) => void): Promise<() => void> {
  return listen('pictures-dropped', (payload) => {
    if (payload && Array.isArray(payload.pictures)) handler(payload);
  });
}

/**
 * Picture data pasted from the clipboard that the engine could not paste itself (a type it has
 * no decoder for), read by the host as data URLs; they go in place of the selection.
 */
export function onPicturesPasted(handler: (pictures: { name: string; src: string }[]) => void): Promise<() => void> {
  return listen('pictures-pasted', (payload) => {
    if (payload && Array.isArray(payload.pictures)) handler(payload.pictures);
  });
}

/** The host could not write this window's draft (said once, until one is written again). */
export function onDraftFailed(handler: (failure: HostError) => void): Promise<() => void> {
  return listen('draft-failed', (payload) => handler(hostErrorOf(payload)));
}

/** Subscribes to the host's word that this window's file changed on disk. */
export function onFileChanged(handler: () => void): Promise<() => void> {
  return listen('file-changed', () => handler());
}

export interface Question {
  /** What happened, or what is asked. */
  heading: string;
  /** What going ahead will do. */
  body: string;
  /** The button that goes ahead, named by its action ("_Replace"). */
  accept: string;
  /** Going ahead replaces or drops something: Cancel is the default. */
  destructive: boolean;
}

/** A native question with Cancel and its action; true for the action. */
export async function confirm(question: Question): Promise<boolean> {
  const { heading, body, accept, destructive } = question;
  return (await invoke('dialog.confirm', { message: heading, detail: body, accept, destructive })) === true;
}
