// Wiki links open the neighbouring file in a new window.
import type { Editor as TiptapEditor } from '@tiptap/core';
import { useEffect } from 'react';
import * as host from './host';
import { wikilinkPath } from './paths';
import type { ShowToast } from './toast';

export function useWikilinkClicks(editor: TiptapEditor | null, pathRef: { readonly current: string | null }, showToast: ShowToast): void {
  useEffect(() => {
    if (!editor) return;
    const root = editor.view.dom;
    const onClick = (event: MouseEvent) => {
      const link = event.target instanceof Element ? event.target.closest('a.wikilink') : null;
      if (!link || !root.contains(link)) return;
      event.preventDefault();
      const target = (link.getAttribute('data-target') || link.textContent || '').trim();
      if (!target) return;
      const documentPath = pathRef.current;
      if (!documentPath) {
        showToast('Save this file first so wikilinks know where to look', 'error');
        return;
      }
      // A file that cannot be read reports itself in the new window.
      host.openNewWindow(wikilinkPath(documentPath, target)).catch((error) => console.error(error));
    };
    root.addEventListener('click', onClick);
    return () => root.removeEventListener('click', onClick);
  }, [editor, pathRef, showToast]);
}
