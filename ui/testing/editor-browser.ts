// The bare editor page (editor.html) in chromium, for test files that drive one editor through
// many tests: one page per file, opened before the first test and closed after the last (a page
// that threw meanwhile fails the file).
import type { Page } from 'playwright-core';
import { afterAll, beforeAll, beforeEach } from 'vitest';
import { openBrowserPage, type BrowserPage } from './browser';

export interface EditorPageOptions {
  /** Runs once the page has loaded, before its editor is waited for (routes, for instance). */
  prepare?: (page: Page) => Promise<unknown>;
  /** Each test starts from this content, with the caret at its end. */
  startWith?: string;
}

export interface EditorPage {
  /** The open page; usable inside tests and hooks (it stands for the page opened in beforeAll). */
  page: Page;
  /** Replaces the editor's content and puts the caret at its end. */
  setContent(html: string): Promise<void>;
  /** The editor's HTML. */
  html(): Promise<string>;
}

export function useEditorPage({ prepare, startWith }: EditorPageOptions = {}): EditorPage {
  let opened: BrowserPage | undefined;
  beforeAll(async () => {
    opened = await openBrowserPage('testing/editor.html');
    await prepare?.(opened.page);
    await opened.page.waitForFunction(() => !!window.testEditor);
  });
  afterAll(async () => {
    await opened?.close();
  });

  const current = (): Page => {
    if (!opened) throw new Error('the editor page opens in beforeAll: use it inside tests');
    return opened.page;
  };
  // The file's tests keep `page` in a module constant; it reaches whichever page is open.
  const page = new Proxy({} as Page, {
    get(_target, key) {
      const real = current();
      const value = Reflect.get(real, key, real);
      return typeof value === 'function' ? value.bind(real) : value;
    },
  });

  const setContent = (html: string) =>
    current().evaluate((content) => {
      window.testEditor!.commands.setContent(content);
      window.testEditor!.commands.focus('end');
    }, html);

  if (startWith !== undefined) beforeEach(() => setContent(startWith));

  return { page, setContent, html: () => current().evaluate(() => window.testEditor!.getHTML()) };
}
