import type { Editor as TiptapEditor } from '@tiptap/core';
import { useCallback, useEffect, useRef, useState, type KeyboardEvent as ReactKeyboardEvent } from 'react';
import { FindSession, type FindStatus } from '../editor/find-session';
import type { FindQuery } from '../editor/find';
import './find.css';
import * as host from './host';

type Mode = 'find' | 'replace';

/** What a key press or a menu command asks of the find bar. */
export type FindCommand = 'find' | 'replace' | 'findNext' | 'findPrevious' | 'close';

/** The find bar's keys: Ctrl+F, Ctrl+H, F3 / Shift+F3, Ctrl+G / Ctrl+Shift+G. */
export function findCommandOfKey(event: Pick<KeyboardEvent, 'key' | 'ctrlKey' | 'metaKey' | 'shiftKey' | 'altKey'>): FindCommand | null {
  const mod = event.ctrlKey || event.metaKey;
  if (event.altKey) return null;
  const key = event.key.toLowerCase();
  if (key === 'f3' && !mod) return event.shiftKey ? 'findPrevious' : 'findNext';
  if (!mod) return null;
  if (key === 'f' && !event.shiftKey) return 'find';
  if (key === 'h' && !event.shiftKey) return 'replace';
  if (key === 'g') return event.shiftKey ? 'findPrevious' : 'findNext';
  return null;
}

const IDLE: FindStatus = { total: 0, current: -1, searching: false, error: null, wrapped: 0, steps: 0 };
// How long the notice that find came round the document's end stays.
const WRAP_NOTICE_MS = 2000;

/** What the find bar says when the last step came round the document's end or start. */
export function wrapNotice(wrapped: FindStatus['wrapped']): string | null {
  if (wrapped > 0) return 'Continued from the top';
  if (wrapped < 0) return 'Continued from the bottom';
  return null;
}

export function countText(status: FindStatus, text: string): string {
  if (text === '') return '';
  if (status.error) return 'Invalid expression';
  if (status.total === 0) return status.searching ? 'Searching\u2026' : 'No results';
  if (status.current < 0) return `${status.total} found`;
  return `${status.current + 1} of ${status.total}`;
}

/**
 * Find and replace for the window's editor: a bar under the title bar while open. While
 * `takeOver` is given (the Markdown text is shown, with its own search), commands go to it.
 */
export function FindBar({ editor, takeOver = null }: { editor: TiptapEditor | null; takeOver?: ((command: FindCommand) => boolean) | null }) {
  const [open, setOpen] = useState(false);
  const [mode, setMode] = useState<Mode>('find');
  const [text, setText] = useState('');
  const [replacement, setReplacement] = useState('');
  const [caseSensitive, setCaseSensitive] = useState(false);
  const [wholeWord, setWholeWord] = useState(false);
  const [regex, setRegex] = useState(false);
  const [status, setStatus] = useState<FindStatus>(IDLE);
  const [session, setSession] = useState<FindSession | null>(null);
  const findInputRef = useRef<HTMLInputElement>(null);
  const replaceInputRef = useRef<HTMLInputElement>(null);
  const [notice, setNotice] = useState<string | null>(null);
  const [focusRequest, setFocusRequest] = useState<{ field: 'find' | 'replace'; serial: number } | null>(null);

  useEffect(() => {
    if (!editor) return;
    const created = new FindSession(editor);
    setSession(created);
    const unsubscribe = created.subscribe(() => setStatus(created.status()));
    return () => {
      unsubscribe();
      created.dispose();
      setSession(null);
    };
  }, [editor]);

  // A step that came round the end says so for a moment.
  useEffect(() => {
    const text = wrapNotice(status.wrapped);
    setNotice(text);
    if (!text) return;
    const timer = setTimeout(() => setNotice(null), WRAP_NOTICE_MS);
    return () => clearTimeout(timer);
  }, [status.wrapped, status.steps]);

  // The query follows the fields while the bar is open.
  useEffect(() => {
    if (!session) return;
    if (!open) {
      session.clear();
      return;
    }
    const query: FindQuery = { text, caseSensitive, wholeWord, regex };
    void session.setQuery(query);
  }, [session, open, text, caseSensitive, wholeWord, regex]);

  const takeOverRef = useRef(takeOver);
  takeOverRef.current = takeOver;
  // The text's own search replaces the bar while the text is shown.
  useEffect(() => {
    if (takeOver) setOpen(false);
  }, [takeOver]);

  const run = useCallback(
    (command: FindCommand) => {
      if (takeOverRef.current?.(command)) return;
      switch (command) {
        case 'find':
        case 'replace': {
          setOpen(true);
          setMode(command);
          // A selection of a few words is what the writer wants to find.
          const selected = selectedText(editor);
          if (selected) setText(selected);
          const field = command === 'replace' && selected ? 'replace' : 'find';
          setFocusRequest((last) => ({ field, serial: (last?.serial ?? 0) + 1 }));
          return;
        }
        case 'findNext':
        case 'findPrevious':
          if (!open || text === '') {
            run('find');
            return;
          }
          void (command === 'findNext' ? session?.next() : session?.previous());
          return;
        case 'close':
          setOpen(false);
          editor?.commands.focus();
      }
    },
    [editor, open, session, text],
  );

  // Focused once the bar with its fields is drawn (a frame may come before that).
  useEffect(() => {
    if (!focusRequest) return;
    const input = focusRequest.field === 'replace' ? replaceInputRef.current : findInputRef.current;
    input?.focus();
    input?.select();
  }, [focusRequest]);

  const runRef = useRef(run);
  runRef.current = run;
  const openRef = useRef(open);
  openRef.current = open;

  // Keys the native menu leaves to the page reach this listener; those it binds come
  // back as menu commands.
  useEffect(() => {
    const onKeyDown = (event: KeyboardEvent) => {
      // Escape elsewhere closes an open bar too (its own fields handle theirs); the editor's
      // handlers may have claimed the key already.
      const inBar = event.target instanceof Element && event.target.closest('.find-bar');
      if (event.key === 'Escape' && openRef.current && !inBar) {
        runRef.current('close');
        return;
      }
      if (event.defaultPrevented) return;
      const command = findCommandOfKey(event);
      if (command) {
        event.preventDefault();
        runRef.current(command);
      }
    };
    document.addEventListener('keydown', onKeyDown);
    return () => document.removeEventListener('keydown', onKeyDown);
  }, []);

  useEffect(() => {
    const subscription = host.onMenuCommand((command) => {
      if (command === 'find' || command === 'replace' || command === 'findNext' || command === 'findPrevious')
        runRef.current(command);
    });
    return () => {
      subscription.then(
        (unsubscribe) => unsubscribe(),
        () => undefined,
      );
    };
  }, []);

  if (!open) return null;

  const onFindKeyDown = (event: ReactKeyboardEvent<HTMLInputElement>) => {
    if (event.key === 'Enter') {
      event.preventDefault();
      void (event.shiftKey ? session?.previous() : session?.next());
    } else if (event.key === 'Escape') {
      event.preventDefault();
      run('close');
    }
  };
  const onReplaceKeyDown = (event: ReactKeyboardEvent<HTMLInputElement>) => {
    if (event.key === 'Enter') {
      event.preventDefault();
      void (event.ctrlKey || event.metaKey ? session?.replaceAll(replacement) : session?.replace(replacement));
    } else if (event.key === 'Escape') {
      event.preventDefault();
      run('close');
    }
  };

  const toggle = (label: string, title: string, active: boolean, set: (value: boolean) => void, extra: string) => (
    <button
      type="button"
      className={`find-btn find-toggle find-toggle--${extra}${active ? ' find-btn--active' : ''}`}
      title={title}
      aria-pressed={active}
      onClick={() => set(!active)}
    >
      {label}
    </button>
  );

  return (
    <div className="find-bar" role="search">
      <div className="find-row">
        <input
          ref={findInputRef}
          className={`find-input${status.error ? ' find-input--error' : ''}`}
          type="text"
          placeholder="Find"
          aria-label="Find"
          spellCheck={false}
          value={text}
          onChange={(event) => {
            setText(event.target.value);
            // Searching from the key press itself, the count never shows the text with the
            // last query's count ("No results") before it says "Searching…".
            void session?.setQuery({ text: event.target.value, caseSensitive, wholeWord, regex });
          }}
          onKeyDown={onFindKeyDown}
        />
        <span className="find-count" aria-live="polite">
          {countText(status, text)}
        </span>
        {notice && (
          <span className="find-wrapped" role="status">
            {notice}
          </span>
        )}
        {toggle('Aa', 'Match case', caseSensitive, setCaseSensitive, 'case')}
        {toggle('W', 'Whole word', wholeWord, setWholeWord, 'word')}
        {toggle('.*', 'Regular expression', regex, setRegex, 'regex')}
        <button type="button" className="find-btn find-prev" title="Previous match (Shift+F3)" onClick={() => void session?.previous()}>
          <svg width="14" height="14" viewBox="0 0 24 24" aria-hidden="true">
            <path d="M6 15l6-6 6 6" fill="none" stroke="currentColor" strokeWidth="2" strokeLinecap="round" strokeLinejoin="round" />
          </svg>
        </button>
        <button type="button" className="find-btn find-next" title="Next match (F3)" onClick={() => void session?.next()}>
          <svg width="14" height="14" viewBox="0 0 24 24" aria-hidden="true">
            <path d="M6 9l6 6 6-6" fill="none" stroke="currentColor" strokeWidth="2" strokeLinecap="round" strokeLinejoin="round" />
          </svg>
        </button>
        <button
          type="button"
          className={`find-btn find-mode${mode === 'replace' ? ' find-btn--active' : ''}`}
          title="Replace (Ctrl+H)"
          onClick={() => setMode(mode === 'replace' ? 'find' : 'replace')}
        >
          Replace
        </button>
        <button type="button" className="find-btn find-close" title="Close (Escape)" onClick={() => run('close')}>
          <svg width="12" height="12" viewBox="0 0 24 24" aria-hidden="true">
            <path d="M6 6l12 12M18 6L6 18" fill="none" stroke="currentColor" strokeWidth="2.5" strokeLinecap="round" />
          </svg>
        </button>
      </div>
      {mode === 'replace' && (
        <div className="find-row">
          <input
            ref={replaceInputRef}
            className="find-input find-replace-input"
            type="text"
            placeholder="Replace with"
            aria-label="Replace with"
            spellCheck={false}
            value={replacement}
            onChange={(event) => setReplacement(event.target.value)}
            onKeyDown={onReplaceKeyDown}
          />
          <button type="button" className="find-btn find-replace-one" onClick={() => void session?.replace(replacement)}>
            Replace
          </button>
          <button type="button" className="find-btn find-replace-all" onClick={() => void session?.replaceAll(replacement)}>
            Replace All
          </button>
        </div>
      )}
    </div>
  );
}

/** The selection's text when it is short and on one line, else nothing. */
function selectedText(editor: TiptapEditor | null): string {
  if (!editor) return '';
  const { from, to, empty } = editor.state.selection;
  if (empty || to - from > 200) return '';
  const text = editor.state.doc.textBetween(from, to, '\n');
  return text.includes('\n') ? '' : text;
}
