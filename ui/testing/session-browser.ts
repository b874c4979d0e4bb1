// The whole session page in chromium over the stand-in host, for test files that open many
// pages: one page server and one browser per file, which a failed test does not take down.
import type { Page } from 'playwright-core';
import { expect } from 'vitest';
import { useSharedBrowser } from './shared-browser';
import type { HostSetup } from './stand-in-host';

export interface OpenedSession {
  page: Page;
  errors: Error[];
  /** Closes the page; fails the test if the page threw meanwhile. */
  close(): Promise<void>;
}

export interface SessionPages {
  /** The session page with the stand-in host set up, once its window start has been shown. */
  openSession(setup?: HostSetup, viewport?: { width: number; height: number }): Promise<OpenedSession>;
  /** A session page holding `markdown` as the file /docs/a.md. */
  openDocument(markdown: string, viewport?: { width: number; height: number }): Promise<OpenedSession>;
}

export const DOCUMENT_PATH = '/docs/a.md';

export function useSessionPages(): SessionPages {
  const shared = useSharedBrowser();

  async function openSession(setup: HostSetup = {}, viewport = { width: 1000, height: 700 }): Promise<OpenedSession> {
    const page = await shared.newPage({ viewport });
    const errors: Error[] = [];
    page.on('pageerror', (error) => errors.push(error));
    await page.addInitScript((value) => {
      (window as unknown as { hostSetup: HostSetup }).hostSetup = value;
    }, setup);
    await page.goto(shared.url('testing/session.html'));
    await page.waitForFunction(() => performance.getEntriesByName('tessel:document-shown').length === 1);
    // The window puts the caret in its editor on the next frame; let that land before the test acts.
    await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))));
    return {
      page,
      errors,
      async close() {
        await page.close();
        expect(errors).toEqual([]);
      },
    };
  }

  return {
    openSession,
    openDocument: (markdown, viewport) =>
      openSession({ init: { kind: 'file', path: DOCUMENT_PATH }, files: { [DOCUMENT_PATH]: markdown } }, viewport),
  };
}
