import type { Editor } from '@tiptap/core';
import { LinkMenu } from './LinkMenu';
import { TableRowResizer } from './TableRowResizer';
import './overlays.css';

/**
 * Controls drawn beside the editor's content: the link menu and the table row resizer.
 * `onOpenLink` opens an address outside the app (the window's host does that).
 */
export function EditorOverlays({ editor, onOpenLink }: { editor: Editor; onOpenLink: (href: string) => void }) {
  return (
    <>
      <LinkMenu editor={editor} onOpen={onOpenLink} />
      <TableRowResizer editor={editor} />
    </>
  );
}
