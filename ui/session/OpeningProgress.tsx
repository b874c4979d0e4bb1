import type { Editor as TiptapEditor } from '@tiptap/core';
import { useEffect, useState } from 'react';
import { openedDocument } from '../markdown/opened-document';
import './opening-progress.css';

// A file that opens within this long needs no word about it.
const SHOW_AFTER_MS = 400;

/** "Opening…" with a running bar while a file that takes a while is opening. */
export function OpeningProgress({ editor }: { editor: TiptapEditor | null }) {
  const [shown, setShown] = useState(false);
  useEffect(() => {
    if (!editor) return;
    let timer: ReturnType<typeof setTimeout> | null = null;
    const follow = (opening: boolean) => {
      if (timer !== null) clearTimeout(timer);
      timer = opening ? setTimeout(() => setShown(true), SHOW_AFTER_MS) : null;
      if (!opening) setShown(false);
    };
    const opened = openedDocument(editor);
    if (opened.isOpening()) follow(true);
    const unsubscribe = opened.onOpening(follow);
    return () => {
      unsubscribe();
      if (timer !== null) clearTimeout(timer);
    };
  }, [editor]);
  if (!shown) return null;
  // No value: how far along it is cannot be told, only that it goes on.
  return (
    <div className="opening-progress" role="progressbar" aria-label="Opening the document">
      <span className="opening-progress__bar" aria-hidden="true" />
      <span className="opening-progress__text">Opening…</span>
    </div>
  );
}
