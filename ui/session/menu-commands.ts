// What the window's page does with the menu commands that are the session's own; the find
// bar, the outline and export listen for theirs.
import type { Editor } from '@tiptap/core';
import { isFormatCommand, runFormatCommand } from '../editor/commands';
import * as host from './host';
import type { ZoomStep } from './zoom';
import type { MenuCommand } from './protocol';

export interface MenuOperations {
  handleOpen: () => Promise<void>;
  handleSave: (saveAs: boolean) => Promise<boolean>;
  applyZoom: (step: ZoomStep) => void;
  toggleSource: () => void;
  /** The Markdown text is shown: formatting commands have no formatted text to act on. */
  sourceShown: boolean;
}

export function runMenuCommand(command: MenuCommand, operations: MenuOperations, editor: Editor | null): void {
  switch (command) {
    case 'open':
      void operations.handleOpen();
      return;
    case 'save':
      void operations.handleSave(false);
      return;
    case 'saveAs':
      void operations.handleSave(true);
      return;
    case 'saveAndClose':
      // Asked by the close question: the window closes only once the document is safe.
      void operations.handleSave(false).then(async (saved) => {
        if (saved) await host.closeWindow();
      });
      return;
    case 'zoomIn':
      operations.applyZoom('in');
      return;
    case 'zoomOut':
      operations.applyZoom('out');
      return;
    case 'zoomReset':
      operations.applyZoom('reset');
      return;
    case 'toggleSource':
      operations.toggleSource();
      return;
  }
  if (editor && !operations.sourceShown && isFormatCommand(command)) runFormatCommand(editor, command);
}
