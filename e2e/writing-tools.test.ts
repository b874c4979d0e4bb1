// The writer's tools in the real app: find through the native menu's keys.
import { writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { afterAll, beforeAll, expect, test } from 'vitest';
import { freshHome, Tessel, waitFor } from './harness/app';
import { startDesktop, type Desktop } from './harness/display';
import type { PageSession } from './harness/inspector';

let desktop: Desktop;
beforeAll(async () => {
  desktop = await startDesktop();
}, 180_000);
afterAll(async () => {
  await desktop?.stop();
}, 180_000);

const LONG = 60_000;

const shown = (page: PageSession) =>
  waitFor(() => page.evaluate<boolean>(`performance.getEntriesByName('tessel:document-shown').length === 1`), 'the document shown', LONG);

test('Ctrl+F opens the find bar; typing a word shows the match count; F3 moves on; Escape closes', async () => {
  const home = freshHome();
  const file = join(home, 'notes.md');
  writeFileSync(file, '# Notes\n\nThe **ca**t sat. A cat, a Cat and a category.\n');
  const app = await Tessel.launch(desktop, { home, args: [file] });
  try {
    const [window] = await app.waitForWindows(1, LONG);
    const [page] = await app.pages(1);
    await shown(page);
    await app.focus(window.id);
    await app.key(window.id, 'ctrl+f');
    await waitFor(() => page.evaluate<boolean>(`document.activeElement?.classList.contains('find-input') === true`), 'the find field focused', LONG);
    await app.type(window.id, 'cat');
    const count = () => page.evaluate<string | null>(`document.querySelector('.find-count')?.textContent ?? null`);
    await waitFor(async () => (await count()) === '1 of 4', 'the count "1 of 4"', LONG);
    await app.key(window.id, 'F3');
    await waitFor(async () => (await count()) === '2 of 4', 'the count "2 of 4"', LONG);
    expect(await page.evaluate<number>(`document.querySelectorAll('.wysiwyg-editor .find-match').length`)).toBeGreaterThanOrEqual(4);
    await app.key(window.id, 'Escape');
    await waitFor(() => page.evaluate<boolean>(`document.querySelector('.find-bar') === null`), 'the bar closed', LONG);
    expect(await page.evaluate<number>(`document.querySelectorAll('.find-match').length`)).toBe(0);
  } finally {
    await app.stop();
  }
});
