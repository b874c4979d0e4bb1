/**
 * Browser-test helpers for testing/toolbar.html: one page server and chromium per test
 * file, a fresh page per test with the editor, toolbar and overlays mounted.
 */
import type { Page } from 'playwright-core';
import { BrowserProcesses, sharedPage } from './shared-browser';

export interface ToolbarPages {
  open(content: string, options?: { width?: number; height?: number }): Promise<Page>;
  close(): Promise<void>;
}

export async function startToolbarPages(): Promise<ToolbarPages> {
  // Started again before a page if a failed test left either gone.
  const processes = await BrowserProcesses.start();
  const pageErrors: Error[] = [];
  return {
    async open(content, { width = 1200, height = 800 } = {}) {
      const page = await sharedPage(processes, { viewport: { width, height } });
      page.on('pageerror', (error) => pageErrors.push(error));
      const search = new URLSearchParams({ content });
      await page.goto(`${processes.url('testing/toolbar.html')}?${search}`, { waitUntil: 'load' });
      await page.waitForFunction(() => !!window.testEditor && !!document.querySelector('.toolbar'));
      return page;
    },
    async close() {
      await processes.close();
      if (pageErrors.length > 0) throw pageErrors[0];
    },
  };
}

/**
 * Selects the first occurrence of `text` in the document; with `caret`, puts a collapsed
 * selection at its start instead (or at its end with `caret: 'end'`). Focuses the editor.
 */
export async function select(page: Page, text: string, caret?: 'start' | 'end'): Promise<void> {
  await page.evaluate(
    ([wanted, where]) => {
      const editor = window.testEditor!;
      let from = -1;
      editor.state.doc.descendants((node, pos) => {
        if (from < 0 && node.isText && node.text!.includes(wanted!)) from = pos + node.text!.indexOf(wanted!);
      });
      if (from < 0) throw new Error(`no "${wanted}" in the document`);
      const to = from + wanted!.length;
      const range = where === 'start' ? from : where === 'end' ? to : { from, to };
      editor.chain().focus().setTextSelection(range).run();
    },
    [text, caret] as const,
  );
  // The editor takes the focus on the next animation frame; keys typed before then are lost.
  await page.waitForFunction(() => window.testEditor!.view.hasFocus());
}

export const html = (page: Page) => page.evaluate(() => window.testEditor!.getHTML());

/** The on-screen box of the first element matching `selector`. */
export async function boxOf(page: Page, selector: string) {
  const box = await page.locator(selector).first().boundingBox();
  if (!box) throw new Error(`${selector} has no box`);
  return box;
}
