import type { Editor as TiptapEditor } from '@tiptap/core';
import { useCallback, useEffect, useRef, useState } from 'react';
import { Editor } from '../editor/Editor';
import { insertDroppedPictures, insertPastedPictures } from '../editor/pictures';
import { holdPressInDocument } from '../editor/press-caret';
import { Toolbar } from '../toolbar/Toolbar';
import { DEFAULT_FONT } from '../toolbar/toolbar-state';
import { EditorOverlays } from '../editor/overlays';
import { DiskChangeBar } from './DiskChangeBar';
import { useDocumentFile } from './document-file';
import { ExportCommands } from './ExportCommands';
import { FindBar } from './FindBar';
import * as host from './host';
import { inputOrder } from './input-order';
import { watchKeysAim } from './keys-aim';
import { runMenuCommand } from './menu-commands';
import { Outline } from './Outline';
import { OpeningProgress } from './OpeningProgress';
import { usePageKeys } from './page-keys';
import { nextZoom, type ZoomStep } from './zoom';
import { RenamePopup } from './RenamePopup';
import { useRenamePopup } from './rename-popup-state';
import { StatusCounts } from './StatusCounts';
import { TitleBar } from './TitleBar';
import { ToastView, useToast } from './toast';
import { useWikilinkClicks } from './wikilink-clicks';
import { openLink } from './link-opening';
import { markOnce } from './marks';
import { useSourceSwitch } from './source-switch';
import '../source/source.css';
import './session.css';

const INITIAL_CONTENT = '<p></p>';

/** The window: its document and file, its title bar, and the host's menu commands. */
export function Session() {
  const [editor, setEditor] = useState<TiptapEditor | null>(null);
  const [font, setFont] = useState(DEFAULT_FONT);
  const [started, setStarted] = useState(false);
  const zoomRef = useRef(1);
  const initTakenRef = useRef(false);
  const titleButtonRef = useRef<HTMLButtonElement>(null);
  // Async work and the menu handler read the newest editor through this.
  const editorRef = useRef(editor);
  editorRef.current = editor;

  const { toast, showToast } = useToast();
  const file = useDocumentFile(editorRef, showToast);
  const source = useSourceSwitch(editorRef, file, showToast);
  const sourceShownRef = useRef(false);
  sourceShownRef.current = source.shown;
  const rename = useRenamePopup({
    titleButtonRef,
    current: () => ({ name: file.nameRef.current, path: file.pathRef.current }),
    onRename: file.rename,
  });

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

  // Keys taken outside the document are never typed into it after a lost page's reload.
  useEffect(
    () => watchKeysAim(window, () => editorRef.current?.view.dom ?? null, () => inputOrder().state.seen, host.aimKeys),
    [],
  );

  const { storePicture } = file;
  useEffect(() => {
    const subscription = host.onPicturesDropped(({ x, y, pictures }) => {
      // The formatted document is not on screen while its text is.
      if (sourceShownRef.current) return;
      const view = editorRef.current?.view;
      if (view) void insertDroppedPictures(view, { left: x, top: y }, pictures, storePicture);
    });
    const pasted = host.onPicturesPasted((pictures) => {
      if (sourceShownRef.current) return;
      const view = editorRef.current?.view;
      if (view) void insertPastedPictures(view, pictures, storePicture);
    });
    return () => {
      for (const each of [subscription, pasted]) void each.then((unsubscribe) => unsubscribe(), () => undefined);
    };
  }, [storePicture]);

  const applyZoom = useCallback((step: ZoomStep) => {
    zoomRef.current = nextZoom(zoomRef.current, step);
    host.setZoom(zoomRef.current);
  }, []);

  // The window start: once, after the editor exists, so a file lands in this editor.
  const { start } = file;
  const handleReady = useCallback(
    (ready: TiptapEditor) => {
      // The editor component may replace an instance it gave up before mounting.
      if (ready.isDestroyed) return;
      editorRef.current = ready;
      setEditor(ready);
      inputOrder().setPressTarget((press) => holdPressInDocument(ready, press));
      markOnce('tessel:editor-ready');
      if (initTakenRef.current) return;
      initTakenRef.current = true;
      void start().then(() => {
        // Typing into a new window goes into its document without a click first.
        editorRef.current?.commands.focus('start', { scrollIntoView: false });
        setStarted(true);
      });
    },
    [start],
  );

  useEffect(() => {
    if (!started) return;
    requestAnimationFrame(() => markOnce('tessel:document-shown'));
  }, [started]);

  // A save while the text is shown writes the text: it goes into the document first.
  const { save: saveFile } = file;
  const { commit: commitSource, toggle: toggleSource } = source;
  const handleSave = useCallback(
    (saveAs: boolean) => {
      commitSource();
      return saveFile(saveAs);
    },
    [commitSource, saveFile],
  );

  // Menu commands: subscribed once; the handler always reaches the newest operations.
  const operations = { handleOpen, handleSave, applyZoom, toggleSource, sourceShown: source.shown };
  const menuRef = useRef(operations);
  menuRef.current = operations;
  usePageKeys({ save: handleSave, zoom: applyZoom, toggleSource });
  useEffect(() => {
    const subscription = host.onMenuCommand((command) => runMenuCommand(command, menuRef.current, editorRef.current));
    return () => {
      subscription.then(
        (unsubscribe) => unsubscribe(),
        () => undefined,
      );
    };
  }, []);

  useWikilinkClicks(editor, file.pathRef, showToast);

  return (
    <div className="app">
      <TitleBar title={file.title} edited={file.edited} recovered={file.recovered} titleButtonRef={titleButtonRef} onRename={rename.open}>
        <Toolbar editor={source.shown ? null : editor} font={font} onFontChange={setFont} storePicture={storePicture} />
      </TitleBar>
      <FindBar editor={editor} takeOver={source.find} />
      <Outline editor={editor} source={source.outline} />
      {file.disk.conflict !== null && <DiskChangeBar onReload={file.disk.reload} onKeepMine={file.disk.keepMine} />}
      <div className="editor-container">
        <div className="source-paper" ref={source.containerRef} hidden={!source.shown} />
        <div className="paper" style={{ fontFamily: font }} hidden={source.shown}>
          <Editor
            initialContent={INITIAL_CONTENT}
            onReady={handleReady}
            onUpdate={file.markEdited}
            overlays={(current) => <EditorOverlays editor={current} onOpenLink={(href) => void openLink(href, file.pathRef.current, showToast)} />}
            storePicture={storePicture}
          />
        </div>
      </div>
      <StatusCounts editor={editor} source={source.counts} />
      <OpeningProgress editor={editor} />
      <ExportCommands editor={editor} fileName={file.fileName} font={font} showToast={showToast} takeSourceText={file.takeSourceText} />
      {rename.popup && (
        <RenamePopup key={`rename-${rename.popup.serial}`} {...rename.popup} titleButton={titleButtonRef} />
      )}
      <ToastView toast={toast} />
    </div>
  );
}
