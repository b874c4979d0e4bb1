// Find and the outline in the real app, with real keys and clicks: what they go to ends up on
// screen, in a long document whose far blocks are not drawn, a match already on screen moves
// nothing, and Escape leaves the match selected so typing replaces it.
import { writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { expect, test } from 'vitest';
import { freshHome, Tessel, waitFor } from './harness/app';
import { editorFocused, LONG, shown, useDesktop } from './harness/document-window';
import type { PageSession } from './harness/inspector';
import { clickElement } from './harness/pointer';

const desktop = useDesktop();

// About 235 KB in 2000 blocks, a heading every 100 blocks; the sought word once, 200 KB down.
function longDocument(): { text: string; offset: number } {
  const filler = 'Some words about the interface and its calls, long enough to wrap onto a second line in the window.';
  const blocks: string[] = [];
  let size = 0;
  let offset = -1;
  for (let i = 0; i < 2000; i += 1) {
    let block = i % 100 === 0 ? `## Section ${i / 100}` : `Paragraph ${i}. ${filler}`;
    if (offset < 0 && size >= 200_000 && i % 100 !== 0) {
      block = `Paragraph ${i}. Call napi_adjust_external_memory here. ${filler}`;
      offset = size;
    }
    blocks.push(block);
    size += block.length + 2;
  }
  return { text: `${blocks.join('\n\n')}\n`, offset };
}

/** Where the selection's start lies against the editor area's visible box. */
const selectionPlace = (page: PageSession) =>
  page.evaluate<{ top: number; bottom: number; areaTop: number; areaBottom: number; text: string }>(`(() => {
    const area = document.querySelector('.editor-container').getBoundingClientRect();
    const selection = document.getSelection();
    const range = selection.rangeCount ? selection.getRangeAt(0) : null;
    const rect = range ? range.getClientRects()[0] ?? range.getBoundingClientRect() : null;
    return { top: rect ? rect.top : -1, bottom: rect ? rect.bottom : -1, areaTop: area.top, areaBottom: area.bottom, text: String(selection) };
  })()`);

/** Where the editor's selected text (the current match while find has the keys) lies against the editor area. */
const matchPlace = (page: PageSession) =>
  page.evaluate<{ top: number; bottom: number; areaTop: number; areaBottom: number; text: string }>(`(() => {
    const area = document.querySelector('.editor-container').getBoundingClientRect();
    const view = document.querySelector('.wysiwyg-editor').editor.view;
    const { from, to } = view.state.selection;
    const start = view.coordsAtPos(from);
    return { top: start.top, bottom: start.bottom, areaTop: area.top, areaBottom: area.bottom, text: view.state.doc.textBetween(from, to) };
  })()`);

const elementPlace = (page: PageSession, script: string) =>
  page.evaluate<{ top: number; bottom: number; areaTop: number; areaBottom: number }>(`(() => {
    const area = document.querySelector('.editor-container').getBoundingClientRect();
    const el = ${script};
    const rect = el ? el.getBoundingClientRect() : { top: -1, bottom: -1 };
    return { top: rect.top, bottom: rect.bottom, areaTop: area.top, areaBottom: area.bottom };
  })()`);

const onScreen = (place: { top: number; bottom: number; areaTop: number; areaBottom: number }) =>
  place.top >= place.areaTop && place.bottom <= place.areaBottom && place.bottom > place.top;

test('find shows a match far down, Escape leaves it selected, the outline shows its heading', async () => {
  const home = freshHome();
  const file = join(home, 'reference.md');
  const { text, offset } = longDocument();
  expect(offset).toBeGreaterThan(200_000);
  writeFileSync(file, text);
  const app = await Tessel.launch(desktop(), { home, args: [file] });
  try {
    const [window] = await app.waitForWindows(1, LONG);
    const [page] = await app.pages(1);
    await shown(page);
    await waitFor(
      async () => (await page.evaluate<number>(`document.querySelectorAll('.drawn-placeholder').length`)) > 1000,
      'the far blocks left undrawn',
      LONG,
    );
    await clickElement(app, window.id, page, '.wysiwyg-editor > :first-child');
    await waitFor(() => editorFocused(page), 'the editor focused', LONG);

    await app.key(window.id, 'ctrl+f');
    await waitFor(() => page.evaluate<boolean>(`document.activeElement?.classList.contains('find-input') ?? false`), 'the find field', LONG);
    // A match already on screen: nothing moves.
    const scrolled = () => page.evaluate<number>(`document.querySelector('.editor-container').scrollTop`);
    const before = await scrolled();
    await app.type(window.id, 'Paragraph 3.');
    await waitFor(() => page.evaluate<boolean>(`document.querySelector('.find-count')?.textContent === '1 of 1'`), 'the near match counted', LONG);
    await waitFor(async () => (await matchPlace(page)).text === 'Paragraph 3.' || undefined, 'the near match selected', LONG);
    expect(onScreen(await matchPlace(page))).toBe(true);
    expect(await scrolled()).toBe(before);

    await app.key(window.id, 'ctrl+a');
    await app.type(window.id, 'napi_adjust_external_memory');
    await waitFor(
      () => page.evaluate<boolean>(`document.querySelector('.find-count')?.textContent === '1 of 1'`),
      'the match counted',
      LONG,
    );
    const match = await waitFor(async () => {
      const place = await matchPlace(page);
      return place.text === 'napi_adjust_external_memory' && onScreen(place) ? place : undefined;
    }, 'the match on screen', LONG).catch(async (error) => {
      throw new Error(`${(error as Error).message}: ${JSON.stringify(await matchPlace(page))}`);
    });
    // Centred, not at an edge.
    const middle = (match.areaTop + match.areaBottom) / 2;
    expect(Math.abs((match.top + match.bottom) / 2 - middle)).toBeLessThan((match.areaBottom - match.areaTop) / 4);

    await app.key(window.id, 'Escape');
    await waitFor(() => editorFocused(page), 'the editor focused again', LONG);
    await waitFor(async () => {
      const place = await selectionPlace(page);
      return place.text === 'napi_adjust_external_memory' && onScreen(place);
    }, 'the match still selected, on screen', LONG);
    await app.type(window.id, 'napi_replaced');
    await waitFor(
      () => page.evaluate<boolean>(`document.querySelector('.wysiwyg-editor').textContent.includes('Call napi_replaced here.')`),
      'the typed text in place of the match',
      LONG,
    );
    const top = await page.evaluate<string>(`document.querySelector('.wysiwyg-editor').editor.state.doc.firstChild.textContent`);
    expect(top).toBe('Section 0');

    // The outline: a heading far down, clicked with the mouse.
    await app.key(window.id, 'ctrl+Home');
    await app.key(window.id, 'ctrl+shift+o');
    await waitFor(() => page.evaluate<boolean>(`document.querySelectorAll('.outline-item').length === 20`), 'the outline', LONG);
    await page.evaluate(`document.querySelectorAll('.outline-item')[17].scrollIntoView({ block: 'center' }), true`);
    await clickElement(app, window.id, page, '.outline-list .outline-entry:nth-child(18) > .outline-item');
    const heading = `[...document.querySelectorAll('.wysiwyg-editor h2')].find((h) => h.textContent === 'Section 17')`;
    await waitFor(async () => onScreen(await elementPlace(page, heading)), 'the heading on screen', LONG).catch(async (error) => {
      throw new Error(`${(error as Error).message}: ${JSON.stringify(await elementPlace(page, heading))}`);
    });
  } finally {
    await app.stop();
  }
}, 240_000);
