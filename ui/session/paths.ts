// Path arithmetic of the session: names, folders, wiki-link targets, rename names.

/** What follows the last "/" and, of that, what follows the last "\". */
export function lastComponent(path: string): string {
  const afterSlash = path.slice(path.lastIndexOf('/') + 1);
  return afterSlash.slice(afterSlash.lastIndexOf('\\') + 1);
}

/** The path without its last "/" and what follows it; a path without "/" is its own folder. */
export function folderOf(path: string): string {
  return path.replace(/\/[^/]+$/, '');
}

/**
 * `folder/name`. An empty folder is the root (what `folderOf` gives for "/a.md"): a bare
 * name would be a relative path, and the host would resolve it somewhere else.
 */
export function joinPath(folder: string, name: string): string {
  return folder.endsWith('/') ? folder + name : `${folder}/${name}`;
}

/** The file a wiki link names, next to the document at `documentPath`; ".md" unless it has an extension. */
export function wikilinkPath(documentPath: string, target: string): string {
  const extension = /\.[^./]+$/.test(target) ? '' : '.md';
  return joinPath(folderOf(documentPath), target + extension);
}

/** A typed document name as a file name: Markdown and text names stay, anything else gains ".md". */
export function documentFileName(name: string): string {
  return /\.(?:md|markdown|mdown|mkd|txt)$/i.test(name) ? name : `${name}.md`;
}

/** The folder's name for the Where button: its last non-empty component, or "/" for the root. */
export function folderLabel(folder: string | null): string {
  if (folder === null) return 'Choose folder\u2026';
  const parts = folder.split('/').filter(Boolean);
  return parts.length > 0 ? parts[parts.length - 1] : '/';
}

export const ZOOM_MIN = 0.5;
export const ZOOM_MAX = 3;
export const ZOOM_STEP = 0.1;

export type ZoomStep = 'in' | 'out' | 'reset';

/** The zoom factor after one step, rounded to hundredths. */
export function nextZoom(current: number, step: ZoomStep): number {
  const raw =
    step === 'reset' ? 1 : step === 'in' ? Math.min(current + ZOOM_STEP, ZOOM_MAX) : Math.max(current - ZOOM_STEP, ZOOM_MIN);
  return Math.round(raw * 100) / 100;
}

export const POPUP_WIDTH = 340;
const POPUP_MARGIN = 8;
const ARROW_MIN = 20;
const ARROW_MAX = 320;
const POPUP_GAP = 10;

export interface PopupPosition {
  top: number;
  left: number;
  arrowLeft: number;
}

/** Places the rename popup centred under the title button, kept inside the window. */
export function renamePopupPosition(
  button: { left: number; width: number; bottom: number },
  windowWidth: number,
): PopupPosition {
  const centre = button.left + button.width / 2;
  let left = centre - POPUP_WIDTH / 2;
  if (left < POPUP_MARGIN) left = POPUP_MARGIN;
  // In a window too narrow for both margins the right one wins.
  if (left > windowWidth - POPUP_WIDTH - POPUP_MARGIN) left = windowWidth - POPUP_WIDTH - POPUP_MARGIN;
  const arrowLeft = Math.min(Math.max(centre - left, ARROW_MIN), ARROW_MAX);
  return { top: button.bottom + POPUP_GAP, left, arrowLeft };
}
