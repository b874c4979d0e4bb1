import type { Editor } from '@tiptap/core';
import { LinkMenu } from './LinkMenu';
import { TableRowResizer } from './TableRowResizer';
import './toolbar.css';

/** Controls drawn beside the editor's content: the link menu and the table row resizer. */
export function EditorOverlays({ editor }: { editor: Editor }) {
  return (
    <>
      <LinkMenu editor={editor} />
      <TableRowResizer editor={editor} />
    </>
  );
}
