// The names and shapes the page and the host share. The lists and the command and event
// tables come from protocol/page-protocol.json (see protocol-table.ts); the host's side is
// generated from the same file.
import { ERROR_KINDS, MENU_COMMANDS, type ErrorKind, type MenuCommand, type PageCommandTable } from './protocol-table';

export * from './protocol-table';
export type { DroppedPictures, FileFilter, HostFailure, WindowInit } from './protocol-types';

export type CommandArguments<C extends keyof PageCommandTable> = PageCommandTable[C]['args'];
export type CommandResult<C extends keyof PageCommandTable> = PageCommandTable[C]['result'];

export function isMenuCommand(value: unknown): value is MenuCommand {
  return typeof value === 'string' && (MENU_COMMANDS as readonly string[]).includes(value);
}

export function isErrorKind(value: unknown): value is ErrorKind {
  return typeof value === 'string' && (ERROR_KINDS as readonly string[]).includes(value);
}
