// Start-up, the first-run marker, launch events and the page server, with the real executable.
import { existsSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { describe, expect, test } from 'vitest';
import { freshHome, hostCall, Tessel, waitFor } from './harness/app';
import { useDesktop } from './harness/document-window';

const desktop = useDesktop();

const marker = (home: string) => join(home, '.local/share/com.tessel.app/.welcomed');

describe('first launch and the next', () => {
  const home = freshHome();

  test('the first window shows the welcome record, is placed and sized, and the marker is written', async () => {
    const app = await Tessel.launch(desktop(), { home });
    try {
      const [window] = await app.waitForWindows(1);
      expect(window.title).toBe('Tessel');
      expect([window.x, window.y]).toEqual([140, 80]);
      expect(window.width).toBe(760);
      expect(readFileSync(marker(home), 'utf8')).toBe('1');

      const [page] = await app.pages(1);
      // The page took its record once and shows the welcome document.
      await waitFor(() => page.evaluate<boolean>(`document.querySelector('.wysiwyg-editor h1')?.textContent === 'Welcome to Tessel'`), 'the welcome document');
      expect(await hostCall(page, 'take_window_init')).toMatchObject({ ok: true, value: null });

      // The page and its two assets come from the loopback server, with their types.
      const origin = await app.pageOrigin();
      const index = await fetch(`${origin}/`);
      expect(index.headers.get('content-type')).toMatch(/^text\/html/);
      expect(index.headers.get('content-security-policy')).toContain("script-src 'self'");
      const html = await index.text();
      const assets = [...html.matchAll(/(?:src|href)="\.\/(assets\/[^"]+)"/g)].map((m) => m[1]);
      expect(assets.map((a) => a.replace(/-[\w-]+\./, '-HASH.')).sort()).toEqual(['assets/index-HASH.css', 'assets/index-HASH.js']);
      const types = await Promise.all(assets.map(async (a) => {
        const response = await fetch(`${origin}/${a}`);
        return `${response.status} ${response.headers.get('content-type')}`;
      }));
      expect(types.sort()).toEqual([expect.stringMatching(/^200 text\/css/), expect.stringMatching(/^200 text\/javascript|^200 application\/javascript/)]);
      page.close();
    } finally {
      await app.stop();
    }
  });

  test('the next launch opens a blank window', async () => {
    const app = await Tessel.launch(desktop(), { home });
    try {
      await app.waitForWindows(1);
      const [page] = await app.pages(1);
      await waitFor(() => page.evaluate<boolean>(`!!document.querySelector('.wysiwyg-editor')`), 'the editor');
      expect(await page.evaluate('document.querySelector(".wysiwyg-editor").textContent')).toBe('');
      expect(await hostCall(page, 'take_window_init')).toMatchObject({ ok: true, value: null });
      page.close();
    } finally {
      await app.stop();
    }
  });
});

test('files on the command line open one window each, write no marker, and a later launch forwards its file', async () => {
  const home = freshHome();
  const a = join(home, 'a.md');
  const b = join(home, 'b.md');
  writeFileSync(a, '# A\n');
  writeFileSync(b, '# B\n');
  const app = await Tessel.launch(desktop(), { home, args: [a, b] });
  try {
    const windows = await app.waitForWindows(2);
    expect(windows.map((w) => [w.x, w.y])).toEqual([[140, 80], [168, 108]]);
    expect(existsSync(marker(home))).toBe(false);
    // Each window opened its own file: the page names the window after it.
    await waitFor(async () => (await app.windows()).map((w) => w.title).sort().join() === 'a.md,b.md', 'the files\' titles');
    const pages = await app.pages(2);
    const headings = await Promise.all(pages.map((p) =>
      waitFor(() => p.evaluate<string>(`document.querySelector('.wysiwyg-editor h1')?.textContent`), 'a heading')));
    expect(headings.sort()).toEqual(['A', 'B']);

    // A second launch hands its file to this process and ends at once.
    const c = join(home, 'c.md');
    writeFileSync(c, 'c');
    const second = await app.launchAgain([c]);
    expect(second.code).toBe(0);
    await app.waitForWindows(3);
    await waitFor(async () => (await app.windows()).some((w) => w.title === 'c.md'), 'the forwarded file\'s window');
    // A plain launch while a window is visible adds none: a launch with a file after it gets
    // that file's window, and a window of the plain launch would have come before it.
    expect((await app.launchAgain()).code).toBe(0);
    const d = join(home, 'd.md');
    writeFileSync(d, 'd');
    expect((await app.launchAgain([d])).code).toBe(0);
    await waitFor(async () => (await app.windows()).some((w) => w.title === 'd.md'), 'the next forwarded file\'s window');
    expect(await app.windows()).toHaveLength(4);
    for (const p of pages) p.close();
  } finally {
    await app.stop();
  }
  expect(app.stderr).not.toMatch(/Tessel: failed/);
});

test('closing the last window ends the process, and a later launch starts afresh', async () => {
  const home = freshHome();
  const app = await Tessel.launch(desktop(), { home });
  try {
    const [window] = await app.waitForWindows(1);
    await app.key(window.id, 'ctrl+w');
    expect(await app.exited).toBe(0);
  } finally {
    await app.stop();
  }
  const next = await Tessel.launch(desktop(), { home });
  try {
    const [reopened] = await next.waitForWindows(1);
    expect([reopened.x, reopened.y]).toEqual([140, 80]); // "win-0" of a new process
  } finally {
    await next.stop();
  }
});
