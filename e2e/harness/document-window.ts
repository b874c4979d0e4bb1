// What the whole-app tests read from and do to a document window: its page's state, its title,
// typing into it. Limits are generous: the machine running these is shared and often busy.
import { afterAll, beforeAll } from 'vitest';
import { Tessel, waitFor, type WindowInfo } from './app';
import { startDesktop, type Desktop } from './display';
import type { PageSession } from './inspector';
import { clickElement } from './pointer';

export const LONG = 60_000;

/** A private display and bus for the test file, started before its first test. */
export function useDesktop(): () => Desktop {
  let desktop: Desktop | undefined;
  beforeAll(async () => {
    desktop = await startDesktop();
  }, 180_000);
  afterAll(async () => {
    await desktop?.stop();
  }, 180_000);
  return () => desktop!;
}

export const shown = (page: PageSession) =>
  waitFor(() => page.evaluate<boolean>(`performance.getEntriesByName('tessel:document-shown').length === 1`), 'the document shown', LONG);
export const editorText = (page: PageSession) => page.evaluate<string>(`document.querySelector('.wysiwyg-editor').textContent`);
export const editorFocused = (page: PageSession) =>
  page.evaluate<boolean>(`!!document.activeElement?.classList.contains('wysiwyg-editor')`);
export const titleInPage = (page: PageSession) => page.evaluate<string>(`document.querySelector('.titlebar-title').textContent`);
/** The toast's message, and its second line (why) after " | " when it has one. */
export const toast = (page: PageSession) =>
  page.evaluate<string | null>(`(() => {
    const toast = document.querySelector('.notification');
    if (!toast) return null;
    const detail = toast.querySelector('.notification__detail')?.textContent;
    const message = [...toast.childNodes].filter((n) => n.nodeType === Node.TEXT_NODE).map((n) => n.textContent).join('');
    return detail ? message + ' | ' + detail : message;
  })()`);

export const windowTitle = async (app: Tessel, id: string) => (await app.windows()).find((w) => w.id === id)?.title;

export function waitForTitle(app: Tessel, id: string, title: string): Promise<boolean> {
  return waitFor(async () => (await windowTitle(app, id)) === title, `the window title "${title}"`, LONG);
}

/** The app's first window and its page, once the page shows its document. */
export async function firstWindowShown(app: Tessel): Promise<{ window: WindowInfo; page: PageSession }> {
  const [window] = await app.waitForWindows(1, LONG);
  const [page] = await app.pages(1);
  await shown(page);
  return { window, page };
}

/** The one window that is not among `known`, once there are `count`. */
export async function newWindow(app: Tessel, known: WindowInfo[], count: number): Promise<WindowInfo> {
  const windows = await app.waitForWindows(count, LONG);
  return windows.find((w) => !known.some((k) => k.id === w.id))!;
}

/** Clicks at the end of the document's last block and types there. */
export async function typeAtEnd(app: Tessel, window: WindowInfo, page: PageSession, text: string): Promise<void> {
  await clickElement(app, window.id, page, '.wysiwyg-editor > :last-child');
  await waitFor(() => editorFocused(page), 'the editor focused', LONG);
  await app.key(window.id, 'End');
  await app.type(window.id, text);
}
