// The formatting commands that the menu and the toolbar both offer: one definition each, so
// a key, a menu item and a button do exactly the same.
import type { ChainedCommands, Editor } from '@tiptap/core';

const COMMANDS = {
  bold: (c: ChainedCommands) => c.toggleBold(),
  italic: (c: ChainedCommands) => c.toggleItalic(),
  underline: (c: ChainedCommands) => c.toggleUnderline(),
  strikethrough: (c: ChainedCommands) => c.toggleStrike(),
  h1: (c: ChainedCommands) => c.toggleHeading({ level: 1 }),
  h2: (c: ChainedCommands) => c.toggleHeading({ level: 2 }),
  h3: (c: ChainedCommands) => c.toggleHeading({ level: 3 }),
  bulletList: (c: ChainedCommands) => c.toggleBulletList(),
  orderedList: (c: ChainedCommands) => c.toggleOrderedList(),
  taskList: (c: ChainedCommands) => c.toggleTaskList(),
  blockquote: (c: ChainedCommands) => c.toggleBlockquote(),
  codeBlock: (c: ChainedCommands) => c.toggleCodeBlock(),
  horizontalRule: (c: ChainedCommands) => c.setHorizontalRule(),
} satisfies Record<string, (chain: ChainedCommands) => ChainedCommands>;

export type FormatCommand = keyof typeof COMMANDS;

export function isFormatCommand(name: string): name is FormatCommand {
  return Object.hasOwn(COMMANDS, name);
}

/** Runs the command on the editor, which takes the focus. */
export function runFormatCommand(editor: Editor, command: FormatCommand): void {
  COMMANDS[command](editor.chain().focus()).run();
}
