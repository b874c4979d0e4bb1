import { useEffect, useRef, type RefObject } from 'react';
import { useDismiss } from '../editor/use-dismiss';
import { folderLabel } from './paths';
import type { PopupPosition } from './rename-popup-position';

interface RenamePopupProps {
  position: PopupPosition;
  name: string;
  tags: string;
  folder: string | null;
  /** Presses on the title button belong to the button, which reopens the popup. */
  titleButton: RefObject<HTMLElement>;
  onNameChange: (name: string) => void;
  onTagsChange: (tags: string) => void;
  onPickFolder: () => void;
  onCommit: () => void;
  onClose: () => void;
}

/** The panel under the title button that names the document and chooses its folder. */
export function RenamePopup(props: RenamePopupProps) {
  const { position, name, tags, folder, titleButton, onNameChange, onTagsChange, onPickFolder, onCommit, onClose } = props;
  const popupRef = useRef<HTMLDivElement>(null);
  const nameRef = useRef<HTMLInputElement>(null);

  useEffect(() => {
    nameRef.current?.focus();
    nameRef.current?.select();
  }, []);

  // Escape anywhere, or a press outside the popup and the title button, closes it.
  useDismiss(true, (target) => !!(popupRef.current?.contains(target) || titleButton.current?.contains(target)), onClose);

  return (
    <div ref={popupRef} className="rename-popup" style={{ top: position.top, left: position.left }}>
      <svg
        className="rename-popup-arrow"
        width="20"
        height="10"
        viewBox="0 0 20 10"
        style={{ left: position.arrowLeft }}
        aria-hidden="true"
      >
        <path className="rename-popup-arrow-stroke" d="M0 10L10 0l10 10z" />
        <path className="rename-popup-arrow-fill" d="M1 10.5L10 1.5l9 9z" />
      </svg>
      <div className="rename-popup-row">
        <label className="rename-popup-label" htmlFor="rename-name-input">
          Name:
        </label>
        <input
          ref={nameRef}
          id="rename-name-input"
          className="rename-popup-input rename-popup-input--name"
          type="text"
          spellCheck={false}
          value={name}
          onChange={(event) => onNameChange(event.target.value)}
          onKeyDown={(event) => {
            if (event.key !== 'Enter') return;
            event.preventDefault();
            onCommit();
          }}
        />
      </div>
      <div className="rename-popup-row">
        <label className="rename-popup-label" htmlFor="rename-tags-input">
          Tags:
        </label>
        <input
          id="rename-tags-input"
          className="rename-popup-input"
          type="text"
          value={tags}
          onChange={(event) => onTagsChange(event.target.value)}
        />
      </div>
      <div className="rename-popup-row">
        <span className="rename-popup-label">Where:</span>
        <button type="button" className="rename-popup-location" title={'Choose folder\u2026'} onClick={onPickFolder}>
          <svg className="rename-popup-folder-icon" width="16" height="14" viewBox="0 0 16 14" aria-hidden="true">
            <path
              d="M1.5 3a1 1 0 0 1 1-1h3.6l1.4 1.5h6a1 1 0 0 1 1 1V12a1 1 0 0 1-1 1h-11a1 1 0 0 1-1-1z"
              fill="#7fb1e6"
              stroke="#5a8bbf"
              strokeWidth="0.8"
            />
          </svg>
          <span className="rename-popup-location-name">{folderLabel(folder)}</span>
          <svg className="rename-popup-location-chevrons" width="8" height="14" viewBox="0 0 8 14" aria-hidden="true">
            <path d="M1.5 5L4 2.5 6.5 5M1.5 9L4 11.5 6.5 9" fill="none" stroke="#7a7a7e" strokeWidth="1.2" strokeLinecap="round" strokeLinejoin="round" />
          </svg>
        </button>
      </div>
    </div>
  );
}
