import type { Editor as TiptapEditor } from '@tiptap/core';
import { useEffect, useState } from 'react';
import { documentCounts, rangeCounts, readingMinutes, type Counts } from '../editor/counts';
import './status.css';

// Counting waits for a pause in typing; a long document then counts only what changed.
export const COUNT_DELAY_MS = 300;

export interface Shown {
  counts: Counts;
  selection: boolean;
}

/** Another view of the document that the counts follow while it is shown (the Markdown source). */
export interface CountedView {
  measure(): Shown;
  /** Calls `listener` after each change of its text or selection; returns the unsubscribe. */
  subscribe(listener: () => void): () => void;
}

const number = new Intl.NumberFormat('en-US');

export function countsText({ counts, selection }: Shown): string {
  const words = `${number.format(counts.words)} ${counts.words === 1 ? 'word' : 'words'}`;
  const characters = `${number.format(counts.characters)} ${counts.characters === 1 ? 'character' : 'characters'}`;
  if (selection) return `${words}, ${characters} selected`;
  const minutes = readingMinutes(counts.words);
  return `${words} \u00b7 ${characters} \u00b7 ${minutes} min read`;
}

function measure(editor: TiptapEditor): Shown {
  const { doc, selection } = editor.state;
  if (!selection.empty) return { counts: rangeCounts(doc, selection.from, selection.to), selection: true };
  return { counts: documentCounts(doc), selection: false };
}

/**
 * Words, characters and reading time of the document, or of the selection when there is one;
 * of `source` while it is shown.
 */
export function StatusCounts({ editor, source = null }: { editor: TiptapEditor | null; source?: CountedView | null }) {
  const [shown, setShown] = useState<Shown | null>(null);

  useEffect(() => {
    if (!editor) return;
    let timer: ReturnType<typeof setTimeout> | null = null;
    const update = () => {
      timer = null;
      if (!editor.isDestroyed) setShown(source ? source.measure() : measure(editor));
    };
    const schedule = () => {
      if (timer !== null) clearTimeout(timer);
      timer = setTimeout(update, COUNT_DELAY_MS);
    };
    // Every change of the document or the selection, also those that raise no update
    // (a file loaded into the editor).
    const onTransaction = ({ transaction }: { transaction: { docChanged: boolean; selectionSet: boolean } }) => {
      if (transaction.docChanged || transaction.selectionSet) schedule();
    };
    update();
    editor.on('transaction', onTransaction);
    const unsubscribe = source?.subscribe(schedule);
    return () => {
      if (timer !== null) clearTimeout(timer);
      editor.off('transaction', onTransaction);
      unsubscribe?.();
    };
  }, [editor, source]);

  if (!shown) return null;
  return (
    <div className={`status-counts${shown.selection ? ' status-counts--selection' : ''}`} aria-live="off">
      {countsText(shown)}
    </div>
  );
}
