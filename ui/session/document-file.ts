// The window's document and its file: the path it has taken on, whether it differs from what
// the file holds, and every way it comes to a path (open, a path with no file yet, save, save as,
// rename, a recovered draft). Each of them goes through `takeOn`, so the path, the name, the
// saved document and the text on disk always change together.
import type { Editor as TiptapEditor } from '@tiptap/core';
import type { Node as ProseMirrorNode } from '@tiptap/pm/model';
import { useCallback, useEffect, useRef, useState, type MutableRefObject } from 'react';
import { holdEmbeds } from '../editor/embed-hold';
import { reloadDocumentPictures } from '../editor/picture-address';
import { loadMarkdown, loadMarkdownInSteps, saveMarkdown } from '../markdown/document';
import { textRevisionOf } from '../markdown/text-revision';
import { useDiskWatch, type DiskWatch } from './disk-watch';
import { openFailureReason, suggestedSaveName } from './document-files';
import { moveDataPictures, settlePictures, storeBeside } from './document-pictures';
import { DraftKeeper, draftTooLargeMessage, recoveryMessage } from './drafts';
import { markOnce } from './marks';
import { failureReason } from './failure-reason';
import { sayWhileSlow } from './slow-write';
import * as host from './host';
import { replaceChangedFileQuestion } from './questions';
import { isMac } from './page-keys';
import { folderOf, joinPath, lastComponent } from './paths';
import { TOAST_TO_READ_MS, type ShowToast } from './toast';
import { replayUntakenKeys } from './untaken-keys';
import { welcomeMarkdown } from './welcome';

/** What the file at the path holds once the document is taken on with it. */
interface FileState {
  /** The document the file holds: "Edited" means different from it. */
  doc: ProseMirrorNode;
  /** The file's text, to tell another program's change from ours; null while there is no file yet. */
  text: string | null;
  /** The reading of the Markdown text the document stood for then (the editor's own now when left out). */
  revision?: number;
}


/** How a save ended, as a performance mark ("tessel:save", its detail the outcome): a save
 *  that wrote nothing leaves no other trace to wait for. */
function saveSettled(outcome: 'unchanged' | 'written' | 'failed'): void {
  performance.mark('tessel:save', { detail: outcome });
}

export interface DocumentFile {
  filePath: string | null;
  fileName: string | null;
  /** The name the window shows: the file's, "Untitled", and whether the file went away. */
  title: string;
  edited: boolean;
  /** The document is a draft brought back after a crash, not yet saved. */
  recovered: boolean;
  disk: DiskWatch;
  /** The newest path and name, for handlers that run later. */
  pathRef: { readonly current: string | null };
  nameRef: { readonly current: string | null };
  /** What the window starts with: the host's file, a recovered draft, the welcome text or nothing. */
  start: () => Promise<void>;
  openPath: (path: string) => Promise<void>;
  /** Saves the document; true when it is on disk as shown (written now, or unchanged). */
  save: (saveAs: boolean) => Promise<boolean>;
  /** Names the document `name` (with its extension), in `folder` when one was chosen. */
  rename: (name: string, folder: string | null) => Promise<void>;
  /** After every change of the document. */
  markEdited: () => void;
  /** Where a new picture goes: into `images/` beside a document that is on disk; a data URL until then. */
  storePicture: (dataUrl: string, name: string) => Promise<string>;
  /** The document's text being edited as text, or null: "Edited" and the drafts take it in. */
  setSourceText: (source: SourceTextState | null) => void;
  /** Reads text edited as text into the document, before something reads the document (an export). */
  takeSourceText: () => void;
}

/** The document shown as its Markdown text. */
export interface SourceTextState {
  /** Whether the text differs from the document's own. */
  edited(): boolean;
  text(): string;
  /** Reads the text into the document; throws when it cannot be read. */
  commit(): void;
}

export function useDocumentFile(editorRef: MutableRefObject<TiptapEditor | null>, showToast: ShowToast): DocumentFile {
  const [filePath, setFilePath] = useState<string | null>(null);
  const [fileName, setFileName] = useState<string | null>(null);
  const [edited, setEdited] = useState(false);
  const [recovered, setRecovered] = useState(false);
  const [initTaken, setInitTaken] = useState(false);

  // Async work reads the newest values through these.
  const filePathRef = useRef(filePath);
  const fileNameRef = useRef(fileName);
  // The document as last read or written: "Edited" means different from it, so undoing back
  // to it clears the mark, and a save without changes writes nothing.
  const savedDocRef = useRef<ProseMirrorNode | null>(null);
  // And which reading of the text it stood for: text edited as text may change no node.
  const savedRevisionRef = useRef(0);
  const revisionNow = useCallback(() => (editorRef.current ? textRevisionOf(editorRef.current.state) : 0), [editorRef]);
  // The window is bound to a path with no file yet: its first save creates it.
  const newFileRef = useRef(false);
  // The file's text as last read or written, to tell another program's change from ours.
  const diskTextRef = useRef<string | null>(null);
  // A file still arriving in the editor: saving waits for all of it.
  const loadingRef = useRef<Promise<boolean> | null>(null);
  /** The file names of pictures kept as data URLs until the document has a folder. */
  const pictureNamesRef = useRef(new Map<string, string>());

  // The text while the document is edited as text: its edits are not in the editor yet.
  const sourceRef = useRef<SourceTextState | null>(null);
  const [drafts] = useState(
    () =>
      new DraftKeeper(
        () => editorRef.current,
        () => filePathRef.current,
        undefined,
        undefined,
        () => (sourceRef.current?.edited() ? sourceRef.current.text() : null),
      ),
  );
  const isEdited = useCallback(() => {
    const current = editorRef.current;
    const saved = savedDocRef.current;
    if (!current || !saved) return true;
    if (sourceRef.current?.edited()) return true;
    const doc = current.state.doc;
    if (textRevisionOf(current.state) !== savedRevisionRef.current) return true;
    // A size apart says so at once; comparing walks every top-level block, on every key press.
    return doc.content.size !== saved.content.size || !doc.eq(saved);
  }, [editorRef]);

  /** The one transition to a path; with `file`, the file there now holds the document. */
  const takeOn = useCallback(
    (path: string | null, name: string | null, file?: FileState) => {
      filePathRef.current = path;
      fileNameRef.current = name;
      setFilePath(path);
      setFileName(name);
      if (!file) return;
      savedDocRef.current = file.doc;
      savedRevisionRef.current = file.revision ?? revisionNow();
      diskTextRef.current = file.text;
      newFileRef.current = file.text === null;
      setEdited(isEdited());
    },
    [isEdited, revisionNow],
  );

  /** False when the file did not go in: another load took the editor over. */
  const loadInSteps = useCallback(async (editor: TiptapEditor, markdown: string): Promise<boolean> => {
    const load = loadMarkdownInSteps(editor, markdown, {
      onFirstPart: () => requestAnimationFrame(() => markOnce('tessel:first-screen')),
    });
    loadingRef.current = load;
    try {
      return await load;
    } finally {
      if (loadingRef.current === load) loadingRef.current = null;
    }
  }, []);

  const disk = useDiskWatch({
    editorRef,
    filePathRef,
    diskTextRef,
    isEdited,
    currentText: () => {
      if (sourceRef.current?.edited()) return sourceRef.current.text();
      return editorRef.current ? saveMarkdown(editorRef.current) : null;
    },
    onReloaded: (name) => {
      savedDocRef.current = editorRef.current?.state.doc ?? null;
      savedRevisionRef.current = revisionNow();
      setEdited(false);
      showToast(`Reloaded ${name}: it changed on disk`, 'info');
    },
    onAgreed: () => {
      savedDocRef.current = editorRef.current?.state.doc ?? null;
      savedRevisionRef.current = revisionNow();
      setEdited(false);
    },
  });
  const diskRef = useRef(disk);
  diskRef.current = disk;

  const openPath = useCallback(
    async (path: string) => {
      const name = lastComponent(path);
      try {
        const text = await host.readFile(path);
        const current = editorRef.current;
        if (!current) return;
        // Another file opened meanwhile is the one the window holds now.
        if (!(await loadInSteps(current, text))) return;
        takeOn(path, name, { doc: current.state.doc, text });
        showToast(`Opened ${name}`, 'success');
      } catch (error) {
        console.error(error);
        const reason = openFailureReason(error);
        const current = editorRef.current;
        if (reason === 'no such file' && current) {
          // A path that does not exist yet is a new document that its first save creates.
          takeOn(path, name, { doc: current.state.doc, text: null });
          showToast(`New document ${name}`, 'info');
          return;
        }
        // The name the window showed while the file was on its way goes with it.
        if (filePathRef.current !== path && fileNameRef.current === name) {
          fileNameRef.current = filePathRef.current ? lastComponent(filePathRef.current) : null;
          setFileName(fileNameRef.current);
        }
        showToast(reason ? `Failed to open ${name}: ${reason}` : 'Failed to open file', 'error');
      }
    },
    [editorRef, loadInSteps, showToast, takeOn],
  );

  const storePicture = useCallback(async (dataUrl: string, name: string) => {
    const path = filePathRef.current;
    if (path && !newFileRef.current) return storeBeside(path, dataUrl, name);
    pictureNamesRef.current.set(dataUrl, name);
    return dataUrl;
  }, []);

  /** Writes the document to `target`; false, with the reason in a toast, when that fails. */
  const writeTo = useCallback(
    async (editor: TiptapEditor, target: string, createNew: boolean): Promise<boolean> => {
      let doc: ProseMirrorNode;
      let revision: number;
      let markdown: string;
      try {
        // What is typed in the source view is what the file gets.
        sourceRef.current?.commit();
        doc = editor.state.doc;
        revision = textRevisionOf(editor.state);
        markdown = saveMarkdown(editor);
        await sayWhileSlow(host.writeFile(target, markdown, { createNew }), lastComponent(target), (message) =>
          showToast(message, 'info'),
        );
      } catch (error) {
        console.error('Save failed:', error);
        showToast('Failed to save file', 'error', failureReason(error));
        return false;
      }
      const name = lastComponent(target);
      takeOn(target, name, { doc, text: markdown, revision });
      diskRef.current.written();
      showToast(`Saved ${name}`, 'success');
      return true;
    },
    [showToast, takeOn],
  );

  const save = useCallback(
    async (saveAs: boolean): Promise<boolean> => {
      await loadingRef.current?.catch(() => undefined);
      const current = editorRef.current;
      if (!current) return false;
      // Pictures still arriving go in first; a page-local address never reaches the file.
      const leftOut = await settlePictures(current, storePicture);
      if (leftOut > 0) showToast(`${leftOut === 1 ? 'A pasted picture' : `${leftOut} pasted pictures`} could not be read: left out`, 'error');
      let target = filePathRef.current;
      const unchanged =
        savedDocRef.current !== null && current.state.doc.eq(savedDocRef.current) && textRevisionOf(current.state) === savedRevisionRef.current;
      // Writing an unchanged document again could only replace what another program put there.
      if (target && !saveAs && unchanged && !newFileRef.current) {
        saveSettled('unchanged');
        return true;
      }
      if (target && !saveAs && !newFileRef.current) {
        const onDisk = await diskRef.current.checkBeforeSave();
        if (onDisk === 'missing') target = null; // deleted or moved: ask where
        else if (onDisk === 'changed') {
          const replace = await host.confirm(replaceChangedFileQuestion(lastComponent(target)));
          if (!replace) return false;
        }
      }
      if (!target || saveAs) {
        // A failing dialog is not a failed save: it propagates to the caller.
        target = await host.pickSavePath(suggestedSaveName(current.state.doc, fileNameRef.current));
        if (target === null) return false;
      }
      // A document's first file takes its pasted pictures into the folder beside it.
      if (!filePathRef.current || newFileRef.current) await moveDataPictures(current, target, pictureNamesRef.current);
      // The first save of a new document never replaces a file that appeared meanwhile.
      const written = await writeTo(current, target, newFileRef.current && target === filePathRef.current);
      saveSettled(written ? 'written' : 'failed');
      return written;
    },
    [editorRef, showToast, storePicture, writeTo],
  );

  const rename = useCallback(
    async (name: string, folder: string | null) => {
      const currentPath = filePathRef.current;
      if (currentPath) {
        const newPath = joinPath(folder ?? folderOf(currentPath), name);
        if (newPath === currentPath) return;
        try {
          await host.renameFile(currentPath, newPath);
          takeOn(newPath, name);
          showToast(`Renamed to ${name}`, 'success');
        } catch (error) {
          console.error(error);
          showToast('Failed to rename', 'error');
        }
      } else if (folder !== null) {
        const current = editorRef.current;
        if (!current) return;
        try {
          sourceRef.current?.commit();
        } catch (error) {
          console.error(error);
          showToast('Failed to save file', 'error', failureReason(error));
          return;
        }
        const target = joinPath(folder, name);
        await settlePictures(current, storePicture);
        await moveDataPictures(current, target, pictureNamesRef.current);
        // A new document never replaces a file that is already there.
        await writeTo(current, target, true);
      } else {
        takeOn(null, name);
      }
    },
    [editorRef, showToast, storePicture, takeOn, writeTo],
  );

  const markEdited = useCallback(() => {
    const edited = isEdited();
    setEdited(edited);
    // Undone back to the saved document: there is nothing left for a draft to keep.
    if (edited) drafts.changed();
    else drafts.settled();
  }, [drafts, isEdited]);

  // A window that comes back after its page was lost, or with a draft an earlier run left.
  const restoreRecovered = useCallback(
    async (init: host.WindowInit) => {
      if (init.reason === 'unresponsive') holdEmbeds();
      const current = editorRef.current;
      const markdown = init.markdown ?? null;
      if (init.draft_too_large) {
        if (init.path) await openPath(init.path);
        showToast(draftTooLargeMessage(init.draft_too_large), 'error');
        return;
      }
      if (!current || markdown === null) {
        if (init.path) await openPath(init.path);
        // No draft to say where they went: the keys are only named.
        const untaken = init.untaken_keys && editorRef.current
          ? replayUntakenKeys(editorRef.current, { ...init.untaken_keys, caret: null }) : '';
        showToast(recoveryMessage(init.reason ?? '', false), untaken ? 'error' : 'info', untaken || null, untaken ? TOAST_TO_READ_MS : undefined);
        return;
      }
      await loadInSteps(current, markdown);
      drafts.adopt(current.state.doc, markdown, init.path);
      // A recovered draft is not what its file holds: it stays to be saved.
      if (init.path) takeOn(init.path, lastComponent(init.path));
      setEdited(true);
      setRecovered(true);
      // Keys the lost page took no note of, typed again where its caret was.
      const untaken = init.untaken_keys ? replayUntakenKeys(current, init.untaken_keys) : '';
      showToast(recoveryMessage(init.reason ?? '', true), 'info', untaken || null, untaken ? TOAST_TO_READ_MS : undefined);
      // Measured against the file as it is now; one changed meanwhile asks as any outside change.
      if (init.path) await diskRef.current.recoverAgainstDisk(init.file_changed === true);
    },
    [drafts, editorRef, loadInSteps, openPath, showToast, takeOn],
  );

  const start = useCallback(async () => {
    let init: host.WindowInit | null = null;
    try {
      init = await host.takeWindowInit();
      // The window names its file while the file is still arriving.
      if (init?.path && (init.kind === 'file' || init.kind === 'recovered')) {
        fileNameRef.current = lastComponent(init.path);
        setFileName(fileNameRef.current);
      }
      setInitTaken(true);
      if (init?.kind === 'file' && init.path) await openPath(init.path);
      else if (init?.kind === 'recovered') await restoreRecovered(init);
      else if (init?.kind === 'welcome' && editorRef.current) loadMarkdown(editorRef.current, welcomeMarkdown(isMac()));
    } catch (error) {
      console.error('window init failed', error);
    }
    setInitTaken(true);
    const current = editorRef.current;
    if (current && !savedDocRef.current && init?.kind !== 'recovered') {
      savedDocRef.current = current.state.doc;
      savedRevisionRef.current = textRevisionOf(current.state);
    }
  }, [editorRef, openPath, restoreRecovered]);

  // A file deleted or moved away shows in the title; the next save asks where.
  const title = (fileName ?? 'Untitled') + (disk.missing ? ' (deleted)' : '');

  // Mirror the document onto the native window, once the page knows which document it holds
  // (until then the host's title, the file's name, stands).
  useEffect(() => {
    if (!initTaken) return;
    void host.setWindowTitle(title);
    host.setDocumentEdited(edited);
  }, [initTaken, title, edited]);

  useEffect(() => {
    void host.setRepresentedFile(filePath).then(() => {
      const dom = editorRef.current?.view.dom;
      if (filePath && dom) reloadDocumentPictures(dom);
    });
  }, [editorRef, filePath]);

  // The drafts journal: its draft goes once the changes are saved or replaced.
  useEffect(() => {
    if (edited) return;
    drafts.settled();
    setRecovered(false);
  }, [edited, drafts]);
  useEffect(() => {
    const subscription = host.onFlushDraft(() => drafts.flush());
    // Unsaved changes that are not kept as a draft would not survive a crash: say so.
    const failures = host.onDraftFailed((failure) =>
      showToast('Unsaved changes could not be kept as a draft', 'error', failureReason(failure)),
    );
    return () => {
      drafts.cancel();
      subscription.then((unsubscribe) => unsubscribe(), () => undefined);
      failures.then((unsubscribe) => unsubscribe(), () => undefined);
    };
  }, [drafts, showToast]);

  const setSourceText = useCallback((source: SourceTextState | null) => {
    sourceRef.current = source;
  }, []);

  const takeSourceText = useCallback(() => sourceRef.current?.commit(), []);

  return {
    setSourceText,
    takeSourceText,
    filePath,
    fileName,
    title,
    edited,
    recovered,
    disk,
    pathRef: filePathRef,
    nameRef: fileNameRef,
    start,
    openPath,
    save,
    rename,
    markEdited,
    storePicture,
  };
}
