// The writer's tools in the real app: find through the native menu's keys, the light or
// dark appearance through the View menu's actions.
import { execFile } from 'node:child_process';
import { mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { promisify } from 'node:util';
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

/** Runs a menu item the way the menu does: the application's action, here over D-Bus. */
async function activate(action: string): Promise<void> {
  await promisify(execFile)(
    'gdbus',
    ['call', '--session', '--dest', 'com.tessel.app', '--object-path', '/com/tessel/app', '--method', 'org.gtk.Actions.Activate', action, '[]', '{}'],
    { env: { ...process.env, ...desktop.env } },
  );
}

test('the stored dark choice darkens the page at launch; the View menu switches it live and remembers it', async () => {
  const home = freshHome();
  const settings = join(home, '.config', 'com.tessel.app', 'settings.ini');
  mkdirSync(join(home, '.config', 'com.tessel.app'), { recursive: true });
  writeFileSync(settings, 'appearance=dark\n');
  const app = await Tessel.launch(desktop, { home });
  try {
    const [page] = await app.pages(1);
    await shown(page);
    const look = () =>
      page.evaluate<string>(
        `getComputedStyle(document.documentElement).getPropertyValue('--bg').trim() + ' ' + getComputedStyle(document.body).backgroundColor`,
      );
    expect(await look()).toBe('#18181b rgb(24, 24, 27)');
    await activate('cmd-appearanceLight');
    await waitFor(async () => (await look()) === '#f4f4f5 rgb(244, 244, 245)', 'the light background', LONG);
    expect(readFileSync(settings, 'utf8')).toBe('appearance=light\n');
    await activate('cmd-appearanceDark');
    await waitFor(async () => (await look()) === '#18181b rgb(24, 24, 27)', 'the dark background again', LONG);
    // With no desktop preference to follow (no portal on this bus), "System" is light.
    await activate('cmd-appearanceSystem');
    await waitFor(async () => (await look()) === '#f4f4f5 rgb(244, 244, 245)', 'the light background of the system choice', LONG);
    expect(readFileSync(settings, 'utf8')).toBe('appearance=system\n');
  } finally {
    await app.stop();
  }
});
