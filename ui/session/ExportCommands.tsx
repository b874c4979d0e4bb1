import type { Editor as TiptapEditor } from '@tiptap/core';
import { useEffect, useRef } from 'react';
import { documentStyles, exportTitle, standaloneHtml } from './export-html';
import { failureReason } from './failure-reason';
import * as host from './host';
import { sayWhileSlow } from './slow-write';
import type { ToastType } from './toast';

interface Props {
  editor: TiptapEditor | null;
  fileName: string | null;
  font: string;
  showToast: (message: string, type?: ToastType, detail?: string | null) => void;
}

/** Runs File ▸ Export as HTML for this window. Renders nothing. */
export function ExportCommands(props: Props) {
  const propsRef = useRef(props);
  propsRef.current = props;

  useEffect(() => {
    const subscription = host.onMenuCommand((command) => {
      if (command === 'exportHtml') void exportHtml(propsRef.current);
    });
    return () => {
      subscription.then(
        (unsubscribe) => unsubscribe(),
        () => undefined,
      );
    };
  }, []);

  return null;
}

async function exportHtml({ editor, fileName, font, showToast }: Props): Promise<void> {
  if (!editor) return;
  const title = exportTitle(fileName);
  const path = await host.pickExportPath(`${title}.html`, 'HTML', ['html', 'htm']).catch((error) => {
    console.error('export dialog failed', error);
    return null;
  });
  if (path === null) return;
  const name = path.slice(path.lastIndexOf('/') + 1);
  try {
    const html = standaloneHtml(title, editor.getHTML(), documentStyles(), font);
    await sayWhileSlow(host.writeFile(path, html), name, (message) => showToast(message, 'info'));
    showToast(`Exported ${name}`, 'success');
  } catch (error) {
    console.error('Export failed:', error);
    showToast('Failed to export', 'error', failureReason(error));
  }
}
