// What the rename pop-up holds while it is open: where it stands, the name and tags being typed
// and the folder chosen. Committing hands a document file name and the folder to `onRename`.
import { useCallback, useRef, useState, type RefObject } from 'react';
import * as host from './host';
import { documentFileName, folderOf } from './paths';
import { renamePopupPosition, type PopupPosition } from './rename-popup-position';

export interface RenamePopupState {
  /** Each opening gets a fresh pop-up, so it focuses and selects the name again. */
  serial: number;
  position: PopupPosition;
  name: string;
  tags: string;
  folder: string | null;
  onNameChange: (name: string) => void;
  onTagsChange: (tags: string) => void;
  onPickFolder: () => void;
  onCommit: () => void;
  onClose: () => void;
}

interface RenamePopupOptions {
  titleButtonRef: RefObject<HTMLElement>;
  /** The document's name and path when the pop-up opens. */
  current: () => { name: string | null; path: string | null };
  onRename: (name: string, folder: string | null) => Promise<void>;
}

export function useRenamePopup({ titleButtonRef, current, onRename }: RenamePopupOptions): {
  popup: RenamePopupState | null;
  open: () => void;
} {
  const [isOpen, setOpen] = useState(false);
  const [position, setPosition] = useState<PopupPosition>({ top: 0, left: 0, arrowLeft: 20 });
  const [name, setName] = useState('');
  const [tags, setTags] = useState('');
  const [folder, setFolder] = useState<string | null>(null);
  const [serial, setSerial] = useState(0);
  const currentRef = useRef(current);
  currentRef.current = current;
  const folderRef = useRef(folder);
  folderRef.current = folder;

  const open = useCallback(() => {
    const button = titleButtonRef.current;
    if (!button) return;
    const document = currentRef.current();
    setPosition(renamePopupPosition(button.getBoundingClientRect(), window.innerWidth));
    setName(document.name ?? 'Untitled');
    setFolder(document.path ? folderOf(document.path) : null);
    setSerial((n) => n + 1);
    setOpen(true);
  }, [titleButtonRef]);

  const onClose = useCallback(() => setOpen(false), []);

  const onPickFolder = useCallback(async () => {
    try {
      const picked = await host.pickFolder(folderRef.current);
      if (picked !== null) setFolder(picked);
    } catch (error) {
      console.error('folder pick failed', error);
    }
  }, []);

  const onCommit = useCallback(async () => {
    const typed = name.trim();
    if (typed) await onRename(documentFileName(typed), folder);
    setOpen(false);
  }, [name, folder, onRename]);

  const popup = isOpen
    ? {
        serial,
        position,
        name,
        tags,
        folder,
        onNameChange: setName,
        onTagsChange: setTags,
        onPickFolder: () => void onPickFolder(),
        onCommit: () => void onCommit(),
        onClose,
      }
    : null;
  return { popup, open };
}
