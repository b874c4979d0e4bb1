import type { Editor as TiptapEditor } from '@tiptap/core';
import { useEffect, useRef } from 'react';
import { loadGrammars } from '../editor/grammars';
import { displayAddress } from '../editor/picture-address';
import { exportStyles, familiesIn } from './export-fonts';
import { exportParts, exportTitle, standaloneHtml } from './export-html';
import { failureReason } from './failure-reason';
import * as host from './host';
import { sayWhileSlow } from './slow-write';
import type { ToastType } from './toast';

interface Props {
  editor: TiptapEditor | null;
  fileName: string | null;
  font: string;
  showToast: (message: string, type?: ToastType, detail?: string | null) => void;
  /** Reads text being edited as text into the document first; throws when it cannot be read. */
  takeSourceText: () => void;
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

/** A picture the document names by path, read the way the editor shows it; null when it cannot be. */
async function loadPicture(written: string): Promise<Blob | null> {
  const response = await fetch(displayAddress(written));
  return response.ok ? response.blob() : null;
}

/** The whole page for the document in `editor`, as one file. */
export async function exportedPage(editor: TiptapEditor, title: string, font: string): Promise<{ html: string; missingPictures: number }> {
  const [lowlight, parts] = await Promise.all([loadGrammars(), Promise.resolve(editor.getHTML())]);
  const { body, meta, missingPictures } = await exportParts(parts, lowlight, loadPicture);
  const shown = editor.view.dom;
  const styles = await exportStyles(document.styleSheets, {
    families: familiesIn(shown),
    text: `${editor.state.doc.textContent}0123456789↩`,
  });
  return { html: standaloneHtml({ title, body, styles, fontFamily: font, meta }), missingPictures };
}

async function exportHtml({ editor, fileName, font, showToast, takeSourceText }: Props): Promise<void> {
  if (!editor) return;
  try {
    takeSourceText();
  } catch (error) {
    console.error('Export failed:', error);
    showToast('Failed to export', 'error', failureReason(error));
    return;
  }
  const title = exportTitle(fileName);
  const path = await host.pickExportPath(`${title}.html`, 'HTML', ['html', 'htm']).catch((error) => {
    console.error('export dialog failed', error);
    return null;
  });
  if (path === null) return;
  const name = path.slice(path.lastIndexOf('/') + 1);
  try {
    const { html, missingPictures } = await exportedPage(editor, title, font);
    await sayWhileSlow(host.writeFile(path, html), name, (message) => showToast(message, 'info'));
    if (missingPictures > 0) {
      const count = missingPictures === 1 ? '1 picture' : `${missingPictures} pictures`;
      showToast(`Exported ${name}; ${count} could not be read and will not show`, 'info');
    } else showToast(`Exported ${name}`, 'success');
  } catch (error) {
    console.error('Export failed:', error);
    showToast('Failed to export', 'error', failureReason(error));
  }
}
