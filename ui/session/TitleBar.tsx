// The window's title bar: the document's name (a button that opens the rename pop-up), its
// edited state, the toolbar, and the space that moves the window when dragged.
import type { MouseEvent, ReactNode, RefObject } from 'react';
import * as host from './host';

interface TitleBarProps {
  title: string;
  edited: boolean;
  recovered: boolean;
  titleButtonRef: RefObject<HTMLButtonElement>;
  onRename: () => void;
  children: ReactNode;
}

export function TitleBar({ title, edited, recovered, titleButtonRef, onRename, children }: TitleBarProps) {
  const onMouseDown = (event: MouseEvent<HTMLDivElement>) => {
    if (event.button !== 0) return;
    if (event.target instanceof Element && event.target.closest('button, input, select, a')) return;
    void host.startWindowDrag(event.clientX, event.clientY);
  };
  return (
    <div className="titlebar" data-window-drag-region="" onMouseDown={onMouseDown}>
      <button ref={titleButtonRef} type="button" className="titlebar-title-btn" title="Click to rename" onClick={onRename}>
        <svg className="titlebar-doc-icon" width="14" height="14" viewBox="0 0 14 14" aria-hidden="true">
          <path d="M3 1.5h5.2L11 4.3v8.2H3z" fill="#fff" stroke="currentColor" strokeWidth="0.9" strokeLinejoin="round" />
          <path d="M8 1.5v3h3" fill="none" stroke="currentColor" strokeWidth="0.9" strokeLinejoin="round" />
        </svg>
        <span className="titlebar-title">
          {title}
          {edited && <span className="titlebar-dirty">{' \u2014 Edited'}</span>}
          {edited && recovered && <span className="titlebar-recovered">{' \u00b7 Recovered'}</span>}
        </span>
        <svg className="titlebar-rename-arrow" width="10" height="10" viewBox="0 0 10 10" aria-hidden="true">
          <path d="M2.5 4l2.5 2.5L7.5 4" fill="none" stroke="currentColor" strokeWidth="1.3" strokeLinecap="round" strokeLinejoin="round" />
        </svg>
      </button>
      {children}
    </div>
  );
}
