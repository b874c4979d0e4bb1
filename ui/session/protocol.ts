// The names the page and the host share. The host keeps the same lists in src/lib/protocol.h;
// protocol.test.ts compares the two, so a name changed on one side fails there.

/** Everything the page may call: the host's commands, then the shell's facilities. */
export const PAGE_COMMANDS = [
  'read_file', 'write_file', 'rename_file', 'open_new_window', 'take_window_init', 'close_window',
  'set_zoom', 'set_represented_file', 'set_document_edited', 'save_draft', 'clear_draft',
  'window.set_title', 'window.start_drag', 'dialog.open', 'dialog.save', 'dialog.folder',
  'dialog.message', 'dialog.confirm', 'opener.open_url', 'event.listen', 'event.unlisten',
] as const;
export type CommandName = (typeof PAGE_COMMANDS)[number];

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
