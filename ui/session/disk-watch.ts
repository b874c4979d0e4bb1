// The file on disk and the window agree: another program's change reloads an unedited
// document in place, and offers a choice for an edited one; a vanished file is marked.
import type { Editor as TiptapEditor } from '@tiptap/core';
import { TextSelection } from '@tiptap/pm/state';
import { useCallback, useEffect, useRef, useState, type MutableRefObject } from 'react';
import { loadMarkdown } from '../markdown/document';
import { openFailureReason } from './document-files';
import * as host from './host';

const SETTLE_MS = 150;

export interface DiskWatchOptions {
  editorRef: MutableRefObject<TiptapEditor | null>;
  filePathRef: MutableRefObject<string | null>;
  /** The text last read from or written to the file; null while there is none. */
  diskTextRef: MutableRefObject<string | null>;
  isEdited: () => boolean;
  /** The document as it would be saved now. */
  currentText: () => string | null;
  /** After a reload: the document now equals the file. */
  onReloaded: (name: string) => void;
  /** The file now holds what the window holds (saved here, or the same text written elsewhere). */
  onAgreed: (text: string) => void;
}

export interface DiskWatch {
  /** The file's newer text while the user has not chosen between it and their edits. */
  conflict: string | null;
  /** The file is no longer at its path (deleted or moved). */
  missing: boolean;
  reload: () => void;
  keepMine: () => void;
  /** Whether the file still holds what was last read or written, holds something else, or is gone. */
  checkBeforeSave: () => Promise<'same' | 'changed' | 'missing'>;
  /**
   * A recovered draft: the file on disk becomes the one its edits are measured against, or,
   * when another program changed it since the draft began, a change to choose about.
   */
  recoverAgainstDisk: (changedSinceDraft: boolean) => Promise<void>;
  /** The window's content was just written to the file: nothing is left to choose. */
  written: () => void;
}

// Edits while the bar shows are compared with the file's text after this pause.
const AGREE_CHECK_MS = 300;

/** Replaces the document with the file's text, keeping the caret and the scroll where they were. */
function reloadInPlace(editor: TiptapEditor, text: string): void {
  const { from, to } = editor.state.selection;
  const scroller = editor.view.dom.closest('.editor-container');
  const scrollTop = scroller?.scrollTop ?? 0;
  loadMarkdown(editor, text);
  const size = editor.state.doc.content.size;
  try {
    const selection = TextSelection.create(editor.state.doc, Math.min(from, size), Math.min(to, size));
    editor.view.dispatch(editor.state.tr.setSelection(selection).setMeta('addToHistory', false));
  } catch {
    // the old position is no longer a text position: the editor's own selection stays
  }
  if (scroller) scroller.scrollTop = scrollTop;
}

export function useDiskWatch(options: DiskWatchOptions): DiskWatch {
  const ref = useRef(options);
  ref.current = options;
  const [conflict, setConflict] = useState<string | null>(null);
  const [missing, setMissing] = useState(false);
  // What a recovered draft's file held after another program changed it while nobody
  // watched: no save replaces that unasked.
  const unresolvedRef = useRef<string | null>(null);
  const recoveredPathRef = useRef<string | null>(null);

  /** The file's text, 'missing' when nothing is at its path, null when it cannot be read. */
  const readDisk = useCallback(async (): Promise<string | 'missing' | null> => {
    const path = ref.current.filePathRef.current;
    if (!path) return null;
    try {
      const text = await host.readFile(path);
      setMissing(false);
      return text;
    } catch (error) {
      if (openFailureReason(error) !== 'no such file') return null;
      setMissing(true);
      return 'missing';
    }
  }, []);

  const applyReload = useCallback((text: string) => {
    const { editorRef, diskTextRef, filePathRef, onReloaded } = ref.current;
    const editor = editorRef.current;
    if (!editor) return;
    reloadInPlace(editor, text);
    diskTextRef.current = text;
    unresolvedRef.current = null;
    setConflict(null);
    const path = filePathRef.current ?? '';
    onReloaded(path.slice(path.lastIndexOf('/') + 1));
  }, []);

  const agree = useCallback((text: string) => {
    ref.current.diskTextRef.current = text;
    ref.current.onAgreed(text);
    setConflict(null);
  }, []);

  useEffect(() => {
    let timer: ReturnType<typeof setTimeout> | null = null;
    const check = async () => {
      const { diskTextRef, isEdited } = ref.current;
      if (diskTextRef.current === null) return; // not read from disk yet: nothing to compare
      const text = await readDisk();
      if (text === null || text === 'missing') return;
      if (text === diskTextRef.current) {
        // Our own save, or the file put back as it was.
        if (!isEdited()) setConflict(null);
        return;
      }
      if (!isEdited()) applyReload(text);
      else if (text === ref.current.currentText()) agree(text);
      else setConflict(text);
    };
    const subscription = host.onFileChanged(() => {
      if (timer !== null) clearTimeout(timer);
      timer = setTimeout(() => {
        timer = null;
        void check();
      }, SETTLE_MS);
    });
    return () => {
      if (timer !== null) clearTimeout(timer);
      subscription.then((unsubscribe) => unsubscribe(), () => undefined);
    };
  }, [readDisk, applyReload, agree]);

  // While the bar shows, edits that make the document what the file holds settle the choice.
  useEffect(() => {
    const editor = options.editorRef.current;
    if (conflict === null || !editor) return;
    let timer: ReturnType<typeof setTimeout> | null = null;
    const onUpdate = () => {
      if (timer !== null) clearTimeout(timer);
      timer = setTimeout(() => {
        timer = null;
        if (ref.current.currentText() === conflict) agree(conflict);
      }, AGREE_CHECK_MS);
    };
    editor.on('update', onUpdate);
    return () => {
      if (timer !== null) clearTimeout(timer);
      editor.off('update', onUpdate);
    };
  }, [conflict, agree, options.editorRef]);

  const written = useCallback(() => setConflict(null), []);

  const reload = useCallback(() => {
    void readDisk().then((text) => {
      if (text !== null && text !== 'missing') applyReload(text);
    });
  }, [readDisk, applyReload]);

  const keepMine = useCallback(() => {
    // The next save overwrites the file without asking again.
    setConflict((text) => {
      if (text !== null) ref.current.diskTextRef.current = text;
      return null;
    });
    unresolvedRef.current = null;
  }, []);

  const checkBeforeSave = useCallback(async () => {
    const { diskTextRef } = ref.current;
    const text = await readDisk();
    if (text === 'missing') return 'missing';
    if (text !== null && text === unresolvedRef.current) return 'changed';
    // Unreadable: the write itself will say what is wrong.
    if (text === null || diskTextRef.current === null) return 'same';
    return text === diskTextRef.current ? 'same' : 'changed';
  }, [readDisk]);

  const recoverAgainstDisk = useCallback(
    async (changedSinceDraft: boolean) => {
      const text = await readDisk();
      if (text === null || text === 'missing') return;
      if (!changedSinceDraft) {
        ref.current.diskTextRef.current = text;
        return;
      }
      unresolvedRef.current = text;
      recoveredPathRef.current = ref.current.filePathRef.current;
      setConflict(text);
    },
    [readDisk],
  );

  // A new path (save as, rename) starts clean.
  const path = options.filePathRef.current;
  useEffect(() => {
    // Not the change a recovered draft found on its own path just now.
    if (unresolvedRef.current === null || recoveredPathRef.current !== path) setConflict(null);
    setMissing(false);
  }, [path]);

  return { conflict, missing, reload, keepMine, checkBeforeSave, recoverAgainstDisk, written };
}
