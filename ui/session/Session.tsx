import type { Editor as TiptapEditor } from '@tiptap/core';
import type { Node as ProseMirrorNode } from '@tiptap/pm/model';
import { useCallback, useEffect, useRef, useState } from 'react';
import { Editor } from '../editor/Editor';
import { holdEmbeds } from '../editor/embed-hold';
import { loadMarkdown, loadMarkdownInSteps, saveMarkdown } from '../markdown/document';
import { Toolbar } from '../toolbar/Toolbar';
import { DEFAULT_FONT } from '../toolbar/editor-state';
import { EditorOverlays } from '../toolbar/overlays';
import { DraftKeeper, recoveryMessage } from './drafts';
import * as host from './host';
import { DiskChangeBar } from './DiskChangeBar';
import { useDiskWatch } from './disk-watch';
import { openFailureReason, suggestedSaveName } from './document-files';
import { isMac, usePageKeys } from './page-keys';
import { documentFileName, folderOf, joinPath, lastComponent, nextZoom, renamePopupPosition, wikilinkPath, type PopupPosition, type ZoomStep } from './paths';
import { ExportCommands } from './ExportCommands';
import { FindBar } from './FindBar';
import { Outline } from './Outline';
import { RenamePopup } from './RenamePopup';
import { StatusCounts } from './StatusCounts';
import './session.css';
import { welcomeMarkdown } from './welcome';
import { failureReason } from './failure-reason';
import { runMenuCommand } from './menu-commands';
import { TitleBar } from './TitleBar';
import { ToastView, useToast } from './toast';

const INITIAL_CONTENT = '<p></p>';

/** One mark per page, for the benchmarks. */
function markOnce(name: string): void {
  if (performance.getEntriesByName(name, 'mark').length === 0) performance.mark(name);
}

/** The window's document: its state, its file, its title bar, and the host's menu commands. */
export function Session() {
  const [editor, setEditor] = useState<TiptapEditor | null>(null);
  const [filePath, setFilePath] = useState<string | null>(null);
  const [fileName, setFileName] = useState<string | null>(null);
  const [edited, setEdited] = useState(false);
  const [font, setFont] = useState(DEFAULT_FONT);
  const [started, setStarted] = useState(false);
  const [recovered, setRecovered] = useState(false);

  const [renameOpen, setRenameOpen] = useState(false);
  const [renamePosition, setRenamePosition] = useState<PopupPosition>({ top: 0, left: 0, arrowLeft: 20 });
  const [renameName, setRenameName] = useState('');
  const [renameTags, setRenameTags] = useState('');
  const [renameFolder, setRenameFolder] = useState<string | null>(null);
  const [renameSerial, setRenameSerial] = useState(0);

  const zoomRef = useRef(1);
  const initTakenRef = useRef(false);
  // A file still arriving in the editor: saving waits for all of it.
  const loadingRef = useRef<Promise<void> | null>(null);
  const titleButtonRef = useRef<HTMLButtonElement>(null);
  // The document as last read or written: "Edited" means different from it, so undoing back
  // to it clears the mark, and a save without changes writes nothing.
  const savedDocRef = useRef<ProseMirrorNode | null>(null);
  // The window is bound to a path with no file yet: its first save creates it.
  const newFileRef = useRef(false);
  // The file's text as last read or written, to tell another program's change from ours.
  const diskTextRef = useRef<string | null>(null);

  // Async work and the menu handler read the newest values through these.
  const editorRef = useRef(editor);
  const filePathRef = useRef(filePath);
  const fileNameRef = useRef(fileName);
  editorRef.current = editor;
  filePathRef.current = filePath;
  fileNameRef.current = fileName;

  const [drafts] = useState(() => new DraftKeeper(() => editorRef.current, () => filePathRef.current));
  const isEdited = () => {
    const current = editorRef.current;
    return !(current && savedDocRef.current && current.state.doc.eq(savedDocRef.current));
  };

  const { toast, showToast } = useToast();

  const disk = useDiskWatch({
    editorRef,
    filePathRef,
    diskTextRef,
    isEdited,
    onReloaded: (name) => {
      savedDocRef.current = editorRef.current?.state.doc ?? null;
      setEdited(false);
      showToast(`Reloaded ${name}: it changed on disk`, 'info');
    },
  });
  const diskRef = useRef(disk);
  diskRef.current = disk;
  // A file deleted or moved away shows in the title; the next save asks where.
  const title = (fileName ?? 'Untitled') + (disk.missing ? ' (deleted)' : '');

  const openPath = useCallback(
    async (path: string) => {
      try {
        const text = await host.readFile(path);
        const current = editorRef.current;
        if (!current) return;
        const load = loadMarkdownInSteps(current, text);
        loadingRef.current = load;
        try {
          await load;
        } finally {
          loadingRef.current = null;
        }
        const name = lastComponent(path);
        filePathRef.current = path;
        fileNameRef.current = name;
        savedDocRef.current = current.state.doc;
        newFileRef.current = false;
        diskTextRef.current = text;
        setFilePath(path);
        setFileName(name);
        setEdited(false);
        showToast(`Opened ${name}`, 'success');
      } catch (error) {
        console.error(error);
        const name = lastComponent(path);
        const reason = openFailureReason(error);
        const current = editorRef.current;
        if (reason === 'no such file' && current) {
          // A path that does not exist yet is a new document that its first save creates.
          filePathRef.current = path;
          fileNameRef.current = name;
          savedDocRef.current = current.state.doc;
          newFileRef.current = true;
          diskTextRef.current = null;
          setFilePath(path);
          setFileName(name);
          setEdited(false);
          showToast(`New document ${name}`, 'info');
          return;
        }
        showToast(reason ? `Failed to open ${name}: ${reason}` : 'Failed to open file', 'error');
      }
    },
    [showToast],
  );

  const handleOpen = useCallback(async () => {
    try {
      const path = await host.pickOpenPath();
      if (path === null) return;
      await host.openNewWindow(path);
    } catch (error) {
      console.error(error);
      showToast('Failed to open file', 'error');
    }
  }, [showToast]);

  /** Saves the document; true when it is on disk as shown (written now, or unchanged). */
  const handleSave = useCallback(
    async (saveAs: boolean): Promise<boolean> => {
      await loadingRef.current?.catch(() => undefined);
      const current = editorRef.current;
      if (!current) return false;
      let target = filePathRef.current;
      const unchanged = savedDocRef.current !== null && current.state.doc.eq(savedDocRef.current);
      // Writing an unchanged document again could only replace what another program put there.
      if (target && !saveAs && unchanged && !newFileRef.current) return true;
      if (target && !saveAs && !newFileRef.current) {
        const onDisk = await diskRef.current.checkBeforeSave();
        if (onDisk === 'missing') target = null; // deleted or moved: ask where
        else if (onDisk === 'changed') {
          const replace = await host.confirm(
            `\u201c${lastComponent(target)}\u201d changed on disk since it was opened. Replace it with this version?`,
          );
          if (!replace) return false;
        }
      }
      if (!target || saveAs) {
        // A failing dialog is not a failed save: it propagates to the caller.
        target = await host.pickSavePath(suggestedSaveName(current.state.doc, fileNameRef.current));
        if (target === null) return false;
      }
      const doc = current.state.doc;
      // The first save of a new document never replaces a file that appeared meanwhile.
      const createNew = newFileRef.current && target === filePathRef.current;
      let markdown: string;
      try {
        markdown = saveMarkdown(current);
        await host.writeFile(target, markdown, { createNew });
      } catch (error) {
        console.error('Save failed:', error);
        showToast('Failed to save file', 'error', failureReason(error));
        return false;
      }
      const name = lastComponent(target);
      filePathRef.current = target;
      fileNameRef.current = name;
      savedDocRef.current = doc;
      newFileRef.current = false;
      diskTextRef.current = markdown;
      setFilePath(target);
      setFileName(name);
      setEdited(!current.state.doc.eq(doc));
      showToast(`Saved ${name}`, 'success');
      return true;
    },
    [showToast],
  );

  const applyZoom = useCallback((step: ZoomStep) => {
    zoomRef.current = nextZoom(zoomRef.current, step);
    host.setZoom(zoomRef.current);
  }, []);

  const markEdited = useCallback(() => {
    const edited = isEdited();
    setEdited(edited);
    // Undone back to the saved document: there is nothing left for a draft to keep.
    if (edited) drafts.changed();
    else drafts.settled();
  }, [drafts]);

  // A window that comes back after its page was lost, or with a draft an earlier run left.
  const restoreRecovered = useCallback(
    async (init: host.WindowInit) => {
      if (init.reason === 'unresponsive') holdEmbeds();
      const current = editorRef.current;
      const markdown = init.markdown ?? null;
      if (!current || markdown === null) {
        if (init.path) await openPath(init.path);
        showToast(recoveryMessage(init.reason ?? '', false), 'info');
        return;
      }
      const load = loadMarkdownInSteps(current, markdown);
      loadingRef.current = load;
      try {
        await load;
      } finally {
        loadingRef.current = null;
      }
      drafts.adopt(current.state.doc, markdown, init.path);
      if (init.path) {
        filePathRef.current = init.path;
        fileNameRef.current = lastComponent(init.path);
        setFilePath(init.path);
        setFileName(fileNameRef.current);
      }
      setEdited(true);
      setRecovered(true);
      showToast(recoveryMessage(init.reason ?? '', true), 'info');
    },
    [drafts, openPath, showToast],
  );

  // The window start: once, after the editor exists, so a file lands in this editor.
  const handleReady = useCallback(
    (ready: TiptapEditor) => {
      // The editor component may replace an instance it gave up before mounting.
      if (ready.isDestroyed) return;
      editorRef.current = ready;
      setEditor(ready);
      markOnce('tessel:editor-ready');
      if (initTakenRef.current) return;
      initTakenRef.current = true;
      void (async () => {
        let init: Awaited<ReturnType<typeof host.takeWindowInit>> = null;
        try {
          init = await host.takeWindowInit();
          if (init?.kind === 'file' && init.path) await openPath(init.path);
          else if (init?.kind === 'recovered') await restoreRecovered(init);
          else if (init?.kind === 'welcome' && editorRef.current) loadMarkdown(editorRef.current, welcomeMarkdown(isMac()));
        } catch (error) {
          console.error('window init failed', error);
        }
        const current = editorRef.current;
        // A recovered draft is not what its file holds: it stays to be saved.
        if (current && !savedDocRef.current && init?.kind !== 'recovered') savedDocRef.current = current.state.doc;
        // Typing into a new window goes into its document without a click first.
        current?.commands.focus('start', { scrollIntoView: false });
        setStarted(true);
      })();
    },
    [openPath, restoreRecovered],
  );

  useEffect(() => {
    if (!started) return;
    requestAnimationFrame(() => markOnce('tessel:document-shown'));
  }, [started]);

  // Mirror the document onto the native window.
  useEffect(() => {
    void host.setWindowTitle(title);
    host.setDocumentEdited(edited);
  }, [title, edited]);

  useEffect(() => {
    host.setRepresentedFile(filePath);
  }, [filePath]);

  // The drafts journal: its draft goes once the changes are saved or replaced.
  useEffect(() => {
    if (edited) return;
    drafts.settled();
    setRecovered(false);
  }, [edited, drafts]);
  useEffect(() => {
    const subscription = host.onFlushDraft(() => drafts.flush());
    return () => {
      drafts.cancel();
      subscription.then((unsubscribe) => unsubscribe(), () => undefined);
    };
  }, [drafts]);

  // Menu commands: subscribed once; the handler always reaches the newest operations.
  const menuRef = useRef({ handleOpen, handleSave, applyZoom });
  menuRef.current = { handleOpen, handleSave, applyZoom };
  usePageKeys({ save: handleSave, zoom: applyZoom });
  useEffect(() => {
    const subscription = host.onMenuCommand((command) => runMenuCommand(command, menuRef.current, editorRef.current));
    return () => {
      subscription.then(
        (unsubscribe) => unsubscribe(),
        () => undefined,
      );
    };
  }, []);

  // Wiki links open the neighbouring file in a new window.
  useEffect(() => {
    if (!editor) return;
    const root = editor.view.dom;
    const onClick = (event: MouseEvent) => {
      const link = event.target instanceof Element ? event.target.closest('a.wikilink') : null;
      if (!link || !root.contains(link)) return;
      event.preventDefault();
      const target = (link.getAttribute('data-target') || link.textContent || '').trim();
      if (!target) return;
      const documentPath = filePathRef.current;
      if (!documentPath) {
        showToast('Save this file first so wikilinks know where to look', 'error');
        return;
      }
      // A file that cannot be read reports itself in the new window.
      host.openNewWindow(wikilinkPath(documentPath, target)).catch((error) => console.error(error));
    };
    root.addEventListener('click', onClick);
    return () => root.removeEventListener('click', onClick);
  }, [editor, showToast]);

  const openRename = useCallback(() => {
    const button = titleButtonRef.current;
    if (!button) return;
    setRenamePosition(renamePopupPosition(button.getBoundingClientRect(), window.innerWidth));
    setRenameName(fileNameRef.current ?? 'Untitled');
    setRenameFolder(filePathRef.current ? folderOf(filePathRef.current) : null);
    setRenameSerial((n) => n + 1);
    setRenameOpen(true);
  }, []);

  const closeRename = useCallback(() => setRenameOpen(false), []);

  const renameFolderRef = useRef(renameFolder);
  renameFolderRef.current = renameFolder;
  const pickRenameFolder = useCallback(async () => {
    try {
      const folder = await host.pickFolder(renameFolderRef.current);
      if (folder !== null) setRenameFolder(folder);
    } catch (error) {
      console.error('folder pick failed', error);
    }
  }, []);

  const commitRename = useCallback(async () => {
    const name = renameName.trim();
    if (!name) {
      setRenameOpen(false);
      return;
    }
    const newName = documentFileName(name);
    const currentPath = filePathRef.current;
    if (currentPath) {
      const newPath = joinPath(renameFolder ?? folderOf(currentPath), newName);
      if (newPath !== currentPath) {
        try {
          await host.renameFile(currentPath, newPath);
          filePathRef.current = newPath;
          fileNameRef.current = newName;
          setFilePath(newPath);
          setFileName(newName);
          showToast(`Renamed to ${newName}`, 'success');
        } catch (error) {
          console.error(error);
          showToast('Failed to rename', 'error');
        }
      }
    } else if (renameFolder !== null) {
      const current = editorRef.current;
      if (!current) {
        setRenameOpen(false);
        return;
      }
      const path = joinPath(renameFolder, newName);
      try {
        // A new document never replaces a file that is already there.
        const markdown = saveMarkdown(current);
        await host.writeFile(path, markdown, { createNew: true });
        diskTextRef.current = markdown;
        filePathRef.current = path;
        fileNameRef.current = newName;
        setFilePath(path);
        setFileName(newName);
        savedDocRef.current = current.state.doc;
        newFileRef.current = false;
        setEdited(false);
        showToast(`Saved ${newName}`, 'success');
      } catch (error) {
        console.error(error);
        showToast('Failed to save file', 'error', failureReason(error));
      }
    } else {
      fileNameRef.current = newName;
      setFileName(newName);
    }
    setRenameOpen(false);
  }, [renameName, renameFolder, showToast]);

  return (
    <div className="app">
      <TitleBar title={title} edited={edited} recovered={recovered} titleButtonRef={titleButtonRef} onRename={openRename}>
        <Toolbar editor={editor} font={font} onFontChange={setFont} />
      </TitleBar>
      <FindBar editor={editor} />
      <Outline editor={editor} />
      {disk.conflict !== null && <DiskChangeBar onReload={disk.reload} onKeepMine={disk.keepMine} />}
      <div className="editor-container">
        <div className="paper" style={{ fontFamily: font }}>
          <Editor
            initialContent={INITIAL_CONTENT}
            onReady={handleReady}
            onUpdate={markEdited}
            overlays={(current) => <EditorOverlays editor={current} onOpenLink={(href) => void host.openExternal(href)} />}
          />
        </div>
      </div>
      <StatusCounts editor={editor} />
      <ExportCommands editor={editor} fileName={fileName} font={font} showToast={showToast} />
      {renameOpen && (
        <RenamePopup
          key={`rename-${renameSerial}`}
          position={renamePosition}
          name={renameName}
          tags={renameTags}
          folder={renameFolder}
          titleButton={titleButtonRef}
          onNameChange={setRenameName}
          onTagsChange={setRenameTags}
          onPickFolder={pickRenameFolder}
          onCommit={commitRename}
          onClose={closeRename}
        />
      )}
      <ToastView toast={toast} />
    </div>
  );
}
