import type { Editor as TiptapEditor } from '@tiptap/core';
import { useEffect, useState } from 'react';
import { openedDocument } from '../markdown/opened-document';
import './opening-progress.css';

// A file that opens within this long needs no word about it.
const SHOW_AFTER_MS = 400;

/** "Opening…" with a bar while a file that takes a while is opening: how far, once the load can tell. */
export function OpeningProgress({ editor }: { editor: TiptapEditor | null }) {
  const [shown, setShown] = useState(false);
  const [share, setShare] = useState<number | null>(null);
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
    setShare(opened.progressShare());
    const unsubscribe = opened.onOpening(follow);
    const unfollow = opened.onProgress(setShare);
    return () => {
      unsubscribe();
      unfollow();
      if (timer !== null) clearTimeout(timer);
    };
  }, [editor]);
  if (!shown) return null;
  const percent = share === null ? null : Math.round(share * 100);
  // Until the load can tell how far it is (the file read and split), the bar only runs.
  const value = percent === null ? {} : { 'aria-valuemin': 0, 'aria-valuemax': 100, 'aria-valuenow': percent };
  return (
    <div className="opening-progress" role="progressbar" aria-label="Opening the document" {...value}>
      <span className={`opening-progress__bar${percent === null ? ' opening-progress__bar--running' : ''}`} aria-hidden="true">
        {percent !== null && <span className="opening-progress__fill" style={{ width: `${percent}%` }} />}
      </span>
      <span className="opening-progress__text">{percent === null ? 'Opening…' : `Opening… ${percent} %`}</span>
    </div>
  );
}
