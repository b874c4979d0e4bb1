// The names the page and the host share. The host keeps the same lists in src/lib/protocol.h;
// protocol.test.ts compares the two, so a name changed on one side fails there.

/** Everything the page may call: the host's commands, then the shell's facilities. */
export const PAGE_COMMANDS = [
  'read_file', 'write_file', 'rename_file', 'open_new_window', 'take_window_init', 'close_window',
  'set_zoom', 'set_represented_file', 'set_document_edited', 'save_draft', 'edit_draft', 'clear_draft', 'save_picture',
  'window.set_title', 'window.start_drag', 'dialog.open', 'dialog.save', 'dialog.folder',
  'dialog.message', 'dialog.confirm', 'opener.open_url', 'opener.open_path', 'event.listen', 'event.unlisten',
] as const;
export type CommandName = (typeof PAGE_COMMANDS)[number];

/** The record a window starts from (take_window_init). */
export interface WindowInit {
  kind: string;
  path: string | null;
  /** A recovered window: its unsaved Markdown (null: the file as on disk) and why. */
  markdown?: string | null;
  reason?: string;
  /** A recovered draft whose file another program changed since the draft began. */
  file_changed?: boolean;
  /** A draft left behind that is too large to open: the file it is kept in. */
  draft_too_large?: string;
}

/** A file dialog's filter: a name and the extensions it shows, without dots ("*" for all). */
export interface FileFilter {
  name: string;
  extensions: string[];
}

type NoArguments = Record<string, never>;

/** Each command's arguments and answer, as the host reads and writes them. */
export interface PageCommandTable {
  read_file: { args: { path: string }; result: string };
  write_file: { args: { path: string; content: string; create_new?: boolean }; result: null };
  rename_file: { args: { from: string; to: string }; result: null };
  open_new_window: { args: { path: string | null }; result: null };
  take_window_init: { args: NoArguments; result: WindowInit | null };
  close_window: { args: NoArguments; result: null };
  set_zoom: { args: { factor: number }; result: null };
  set_represented_file: { args: { path: string | null }; result: null };
  set_document_edited: { args: { edited: boolean }; result: null };
  save_draft: { args: { markdown: string; path: string | null }; result: null };
  edit_draft: { args: { from: number; to: number; text: string; size: number; path: string | null }; result: boolean };
  clear_draft: { args: NoArguments; result: null };
  /** Answers the picture's path relative to the document. */
  save_picture: { args: { document: string; name: string; data: string }; result: string };
  'window.set_title': { args: { title: string }; result: null };
  'window.start_drag': { args: { x: number; y: number }; result: null };
  /** The file dialogs answer the chosen path, or null when cancelled. */
  'dialog.open': { args: { title?: string; defaultPath?: string; filters?: FileFilter[] }; result: string | null };
  'dialog.save': { args: { title?: string; defaultPath?: string; filters?: FileFilter[] }; result: string | null };
  'dialog.folder': { args: { title?: string; defaultPath?: string }; result: string | null };
  'dialog.message': { args: { message: string; title?: string }; result: null };
  /** A question: `message` is its heading, `detail` its body, `accept` the button that goes ahead. True for that button. */
  'dialog.confirm': { args: { message: string; title?: string; detail?: string; accept?: string; destructive?: boolean }; result: boolean };
  'opener.open_url': { args: { url: string }; result: null };
  /** Opens a local file with the desktop's default program; refuses programs, folders and missing files. */
  'opener.open_path': { args: { path: string }; result: null };
  'event.listen': { args: { event: string }; result: null };
  'event.unlisten': { args: { event: string }; result: null };
}

export type CommandArguments<C extends CommandName> = PageCommandTable[C]['args'];
export type CommandResult<C extends CommandName> = PageCommandTable[C]['result'];

// The table has a row for every name of the list and no other: otherwise this fails to build.
type SameKeys<A, B> = [A] extends [B] ? ([B] extends [A] ? true : false) : false;
const TABLE_COVERS_LIST: SameKeys<keyof PageCommandTable, CommandName> = true;
void TABLE_COVERS_LIST;

/** Menu choices the host hands to this window's page ("menu-command" events). */
export const MENU_COMMANDS = [
  'open', 'save', 'saveAs', 'saveAndClose', 'exportHtml', 'find', 'replace', 'findNext', 'findPrevious',
  'bold', 'italic', 'underline', 'strikethrough', 'h1', 'h2', 'h3', 'bulletList', 'orderedList', 'taskList',
  'blockquote', 'codeBlock', 'horizontalRule', 'zoomIn', 'zoomOut', 'zoomReset', 'toggleOutline',
] as const;
export type MenuCommand = (typeof MENU_COMMANDS)[number];

export function isMenuCommand(value: unknown): value is MenuCommand {
  return typeof value === 'string' && (MENU_COMMANDS as readonly string[]).includes(value);
}
