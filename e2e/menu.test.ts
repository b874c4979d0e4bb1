// The application menu's keys in the real app: one key press, one action, in one window.
import { afterAll, beforeAll, expect, test } from 'vitest';
import { hostCall, Tessel, waitFor } from './harness/app';
import { startDesktop, type Desktop } from './harness/display';
import type { PageSession } from './harness/inspector';

let desktop: Desktop;
beforeAll(async () => {
  desktop = await startDesktop();
});
afterAll(async () => {
  await desktop?.stop();
});

// Records this page's menu commands and the key presses that reach it.
async function record(page: PageSession): Promise<void> {
  await page.evaluate(`(() => {
    window.__seen = [];
    document.addEventListener('tessel-event', (e) => window.__seen.push('menu:' + JSON.parse(e.detail).payload));
    document.addEventListener('keydown', (e) => {
      if (['Control', 'Shift', 'Alt', 'Meta'].includes(e.key)) return; // pressing a modifier alone
      window.__seen.push('key:' + (e.ctrlKey ? 'ctrl+' : '') + e.key.toLowerCase());
    }, true);
    return true;
  })()`);
  expect(await hostCall(page, 'event.listen', { event: 'menu-command' })).toMatchObject({ ok: true });
}
const seen = (page: PageSession) => page.evaluate<string[]>('window.__seen');

test('Ctrl+N opens a window; page commands go only to the focused window, once; Ctrl+Q quits', async () => {
  const app = await Tessel.launch(desktop);
  try {
    const [first] = await app.waitForWindows(1);
    await app.key(first.id, 'ctrl+n');
    const [, second] = await app.waitForWindows(2);
    const [pageOne, pageTwo] = await app.pages(2);
    await record(pageOne);
    await record(pageTwo);

    await app.key(second.id, 'ctrl+s');
    await app.key(second.id, 'ctrl+b');
    await app.key(second.id, 'ctrl+shift+s');
    await waitFor(async () => (await seen(pageTwo)).length >= 3, 'three menu commands');
    await new Promise((r) => setTimeout(r, 300));
    // The menu takes its keys: the editor never sees them, so nothing runs twice.
    expect(await seen(pageTwo)).toEqual(['menu:save', 'menu:bold', 'menu:saveAs']);
    expect(await seen(pageOne)).toEqual([]);

    await app.key(first.id, 'ctrl+0');
    await waitFor(async () => (await seen(pageOne)).length === 1, 'zoom reset in the first window');
    expect(await seen(pageOne)).toEqual(['menu:zoomReset']);
    // Keys that the menu does not bind reach the page.
    await app.key(first.id, 'ctrl+e');
    await waitFor(async () => (await seen(pageOne)).includes('key:ctrl+e'), 'ctrl+e in the page');

    pageOne.close();
    pageTwo.close();
    await app.key(first.id, 'ctrl+q');
    expect(await app.exited).toBe(0);
  } finally {
    await app.stop();
  }
});

test('closing or quitting with an edited document asks first', async () => {
  const app = await Tessel.launch(desktop);
  try {
    const [window] = await app.waitForWindows(1);
    const [page] = await app.pages(1);
    expect(await hostCall(page, 'set_document_edited', { edited: true })).toMatchObject({ ok: true });
    await waitFor(async () => (await app.windows())[0]?.title === '\u2022 Tessel', 'the edited mark in the title');

    await app.key(window.id, 'ctrl+q');
    const asked = await app.waitForWindows(2); // the question
    await new Promise((r) => setTimeout(r, 300));
    expect(app.process.exitCode).toBeNull();
    await app.key(asked[1].id, 'Escape');  // Cancel keeps the work
    await app.waitForWindows(1);

    await app.key(window.id, 'ctrl+w');
    const question = await app.waitForWindows(2);
    await app.key(question[1].id, 'Return'); // the default answer is Cancel
    await app.waitForWindows(1);
    expect(app.process.exitCode).toBeNull();

    expect(await hostCall(page, 'set_document_edited', { edited: false })).toMatchObject({ ok: true });
    page.close();
    await app.key(window.id, 'ctrl+q');
    expect(await app.exited).toBe(0);
  } finally {
    await app.stop();
  }
});
