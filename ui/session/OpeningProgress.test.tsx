import type { Editor as TiptapEditor } from '@tiptap/core';
import { act } from 'react';
import { createRoot } from 'react-dom/client';
import { afterEach, expect, test, vi } from 'vitest';
import { openedDocument } from '../markdown/opened-document';
import { OpeningProgress } from './OpeningProgress';

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;
afterEach(() => vi.useRealTimers());

test('a file that opens quickly shows nothing; a slow one shows a progress bar until it is open', async () => {
  vi.useFakeTimers();
  const editor = {} as TiptapEditor; // only its identity is used
  const host = document.createElement('div');
  const root = createRoot(host);
  await act(async () => root.render(<OpeningProgress editor={editor} />));
  const bar = () => host.querySelector('[role="progressbar"]');

  let end = openedDocument(editor).arrive();
  await act(async () => vi.advanceTimersByTime(300));
  await act(async () => end());
  await act(async () => vi.advanceTimersByTime(1000));
  expect(bar()).toBeNull();

  end = openedDocument(editor).arrive();
  await act(async () => vi.advanceTimersByTime(500));
  expect(bar()?.getAttribute('aria-label')).toBe('Opening the document');
  expect(bar()?.textContent).toBe('Opening…');
  expect(bar()?.hasAttribute('aria-valuenow')).toBe(false);
  // Once the load can tell how far it is.
  await act(async () => openedDocument(editor).progress(0.42));
  expect(bar()?.textContent).toBe('Opening… 42 %');
  expect(bar()?.getAttribute('aria-valuenow')).toBe('42');
  expect((host.querySelector('.opening-progress__fill') as HTMLElement | null)?.style.width).toBe('42%');
  await act(async () => end());
  expect(bar()).toBeNull();

  // Opening already under way when the bar is mounted.
  await act(async () => root.unmount());
  end = openedDocument(editor).arrive();
  const again = createRoot(host);
  await act(async () => again.render(<OpeningProgress editor={editor} />));
  await act(async () => vi.advanceTimersByTime(500));
  expect(bar()).not.toBeNull();
  await act(async () => end());
  await act(async () => again.unmount());
});
