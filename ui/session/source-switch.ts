// View → Source: the window's switch between the formatted editor and the Markdown text, and
// what the window's other parts need of it (a save reads the text in first; "Edited" and the
// drafts see the text's edits; find and the outline work on the text while it is shown).
import type { Editor as TiptapEditor } from '@tiptap/core';
import { useCallback, useEffect, useMemo, useRef, useState, type MutableRefObject } from 'react';
import { SourceMode } from '../source/source-mode';
import { runSourceFind, type SourceFindCommand } from '../source/source-find';
import { sourceHeadings } from '../source/source-outline';
import type { Heading } from '../editor/outline';
import type { DocumentFile } from './document-file';
import type { ShowToast } from './toast';
import type { CountedView } from './StatusCounts';
import { countText, documentCounts } from '../editor/counts';

/** Ctrl+/ (Cmd+/ on macOS): the native menu binds it too and sends "toggleSource". */
export function isSourceKey(event: Pick<KeyboardEvent, 'key' | 'ctrlKey' | 'metaKey' | 'shiftKey' | 'altKey'>, mac: boolean): boolean {
  const command = mac ? event.metaKey && !event.ctrlKey : event.ctrlKey && !event.metaKey;
  return command && !event.altKey && !event.shiftKey && event.key === '/';
}

/** The outline's view of the source: its headings, told when they may have changed, and a jump. */
export interface SourceOutline {
  headings(): Heading[];
  subscribe(listener: () => void): () => void;
  goTo(pos: number): void;
}

export interface SourceSwitch {
  shown: boolean;
  /** The element the source view goes in. */
  containerRef: MutableRefObject<HTMLDivElement | null>;
  toggle: () => void;
  /** Reads edited text into the editor before the document is written (a save). */
  commit: () => void;
  /** While shown: runs a find command in the source and answers true. */
  find: ((command: SourceFindCommand) => boolean) | null;
  outline: SourceOutline | null;
  /** While shown: the counts of the text (its selection's, or the document it reads as). */
  counts: CountedView | null;
}

export function useSourceSwitch(editorRef: MutableRefObject<TiptapEditor | null>, file: DocumentFile, showToast: ShowToast): SourceSwitch {
  const [shown, setShown] = useState(false);
  const containerRef = useRef<HTMLDivElement | null>(null);
  const modeRef = useRef<SourceMode | null>(null);
  const listeners = useRef(new Set<() => void>());
  const selectionListeners = useRef(new Set<() => void>());
  const fileRef = useRef(file);
  fileRef.current = file;

  const mode = useCallback((): SourceMode | null => {
    if (modeRef.current) return modeRef.current;
    const parent = containerRef.current;
    if (!parent) return null;
    modeRef.current = new SourceMode({
      parent,
      onChange: () => {
        fileRef.current.markEdited();
        for (const listener of listeners.current) listener();
      },
      onSelect: () => {
        for (const listener of selectionListeners.current) listener();
      },
      onToggle: (now) => {
        const source = modeRef.current;
        fileRef.current.setSourceText(
          now && source ? { edited: () => source.edited(), text: () => source.text() ?? '', commit: () => void source.commit() } : null,
        );
        setShown(now);
      },
    });
    return modeRef.current;
  }, []);

  const toggle = useCallback(() => {
    const editor = editorRef.current;
    const source = mode();
    if (!editor || !source) return;
    if (source.shown) {
      try {
        source.hide();
      } catch (error) {
        console.error('reading the source back failed', error);
        showToast('The Markdown could not be read back', 'error', error instanceof Error ? error.message : undefined);
      }
      fileRef.current.markEdited();
      return;
    }
    try {
      source.show(editor);
    } catch (error) {
      console.error('showing the source failed', error);
      showToast('The document is still opening', 'info');
    }
  }, [editorRef, mode, showToast]);

  const commit = useCallback(() => {
    modeRef.current?.commit();
  }, []);

  useEffect(() => () => modeRef.current?.destroy(), []);
  // The view switched to is drawn now: it takes the focus, its caret in sight.
  const firstRender = useRef(true);
  useEffect(() => {
    if (firstRender.current) {
      firstRender.current = false;
      return;
    }
    modeRef.current?.reveal();
  }, [shown]);

  const find = useMemo(
    () =>
      shown
        ? (command: SourceFindCommand) => {
            const view = modeRef.current?.sourceView;
            if (!view) return false;
            runSourceFind(view.view, command);
            return true;
          }
        : null,
    [shown],
  );

  const outline = useMemo<SourceOutline | null>(
    () =>
      shown
        ? {
            headings: () => {
              const view = modeRef.current?.sourceView;
              if (!view) return [];
              return sourceHeadings(view.view.state).map((heading) => ({ ...heading, pos: view.fromView(heading.pos) }));
            },
            subscribe: (listener) => {
              listeners.current.add(listener);
              return () => listeners.current.delete(listener);
            },
            goTo: (pos) => modeRef.current?.sourceView?.moveTo(pos),
          }
        : null,
    [shown],
  );

  const counts = useMemo<CountedView | null>(
    () =>
      shown
        ? {
            measure: () => {
              const source = modeRef.current;
              const view = source?.sourceView;
              const editor = editorRef.current;
              if (!source || !view || !editor) return { counts: { words: 0, characters: 0 }, selection: false };
              const { from, to } = view.view.state.selection.main;
              if (from < to) return { counts: countText(view.view.state.sliceDoc(from, to)), selection: true };
              // The document the text reads as, counted as the formatted view counts it.
              try {
                source.commit();
              } catch {
                return { counts: countText(view.text()), selection: false };
              }
              return { counts: documentCounts(editor.state.doc), selection: false };
            },
            subscribe: (listener) => {
              listeners.current.add(listener);
              selectionListeners.current.add(listener);
              return () => {
                listeners.current.delete(listener);
                selectionListeners.current.delete(listener);
              };
            },
          }
        : null,
    [shown, editorRef],
  );

  return { shown, containerRef, toggle, commit, find, outline, counts };
}
