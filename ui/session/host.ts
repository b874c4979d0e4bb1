// Typed wrappers of the host commands and shell facilities the page uses. Every call to
// the host from the page goes through here; callers decide what a failure means.
import { invoke, listen } from './host-bridge';
import { isMenuCommand, type MenuCommand } from './protocol';

export interface WindowInit {
  kind: string;
  path: string | null;
  /** A recovered window: its unsaved Markdown (null: the file as on disk) and why. */
  markdown?: string | null;
  reason?: string;
}

export interface WriteOptions {
  /** Fail instead of replacing a file that already exists. */
  createNew?: boolean;
}

/** A file dialog answers the chosen path, or null when cancelled. */
function pathOf(answer: unknown): string | null {
  return typeof answer === 'string' ? answer : null;
}

export function readFile(path: string): Promise<string> {
  return invoke<string>('read_file', { path });
}

export async function writeFile(path: string, content: string, options: WriteOptions = {}): Promise<void> {
  const args: Record<string, unknown> = { path, content };
  if (options.createNew) args.create_new = true;
  await invoke('write_file', args);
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
  return (await invoke<WindowInit | null>('take_window_init')) ?? null;
}

export function setDocumentEdited(edited: boolean): void {
  invoke('set_document_edited', { edited }).catch(() => undefined);
}

export function setRepresentedFile(path?: string | null): void {
  invoke('set_represented_file', { path: path ? path : null }).catch(() => undefined);
}

/** Keeps the document's unsaved Markdown in the host's drafts journal. */
export function saveDraft(markdown: string, path: string | null): void {
  invoke('save_draft', { markdown, path }).catch((error) => console.error('saveDraft failed', error));
}

/** The unsaved changes are gone: the host forgets the draft. */
export function clearDraft(): void {
  invoke('clear_draft').catch((error) => console.error('clearDraft failed', error));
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

export async function pickOpenPath(): Promise<string | null> {
  return pathOf(
    await invoke('dialog.open', {
      filters: [
        { name: 'Markdown', extensions: ['md', 'markdown', 'mdown', 'mkd'] },
        { name: 'Text', extensions: ['txt'] },
        { name: 'All Files', extensions: ['*'] },
      ],
    }),
  );
}

export async function pickSavePath(defaultName: string): Promise<string | null> {
  return pathOf(
    await invoke('dialog.save', { defaultPath: defaultName, filters: [{ name: 'Markdown', extensions: ['md'] }] }),
  );
}

/** The save dialog for an export: one filter, e.g. "HTML" with ["html", "htm"]. */
export async function pickExportPath(defaultName: string, filterName: string, extensions: string[]): Promise<string | null> {
  return pathOf(await invoke('dialog.save', { defaultPath: defaultName, filters: [{ name: filterName, extensions }] }));
}

export async function pickFolder(startFolder?: string | null): Promise<string | null> {
  return pathOf(await invoke('dialog.folder', startFolder ? { defaultPath: startFolder } : {}));
}

/** The host wants the newest draft now (the window closes or the app quits). */
export function onFlushDraft(handler: () => void): Promise<() => void> {
  return listen<unknown>('flush-draft', () => handler());
}

/** Subscribes to the menu commands addressed to this window; names it does not know are dropped. */
export function onMenuCommand(handler: (command: MenuCommand) => void): Promise<() => void> {
  return listen<unknown>('menu-command', (payload) => {
    if (isMenuCommand(payload)) handler(payload);
  });
}

/** Subscribes to the host's word that this window's file changed on disk. */
export function onFileChanged(handler: () => void): Promise<() => void> {
  return listen<unknown>('file-changed', () => handler());
}

/** A native question with Cancel and OK; true for OK. */
export async function confirm(message: string): Promise<boolean> {
  return (await invoke<boolean>('dialog.confirm', { message })) === true;
}
