// The "changed on disk… Replace it with this version?" question answered in several windows of
// one process, one after another, twice over: every answer saves, and the app stays up.
import { readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { expect, test } from 'vitest';
import { freshHome, Tessel, waitFor, type WindowInfo } from './harness/app';
import { LONG, newWindow, shown, titleInPage, useDesktop, waitForTitle, windowTitle } from './harness/document-window';

const desktop = useDesktop();

test('five windows each replace a file changed on disk, twice, and the app stays up', async () => {
  const home = freshHome();
  const names = ['one', 'two', 'three', 'four', 'five'];
  const files = names.map((name) => join(home, `${name}.md`));
  files.forEach((file, i) => writeFileSync(file, `# ${names[i]}\n`));
  const app = await Tessel.launch(desktop(), { home, args: files });
  try {
    const windows = await app.waitForWindows(5, LONG);
    const pages = await app.pages(5);
    for (const page of pages) await shown(page);
    // Windows and pages are listed in different orders: each is matched to its file by title.
    const byName = new Map<string, { window: WindowInfo; page: (typeof pages)[number] }>();
    await waitFor(async () => {
      for (const window of windows) {
        const title = await windowTitle(app, window.id);
        for (const page of pages)
          if (title?.endsWith('.md') && (await titleInPage(page)).startsWith(title)) byName.set(title.slice(0, -3), { window, page });
      }
      return byName.size === 5;
    }, 'five titled windows', LONG);

    for (const round of [1, 2]) {
      for (const [i, name] of names.entries()) {
        const { window, page } = byName.get(name)!;
        await app.key(window.id, 'ctrl+End');
        await app.type(window.id, String(round));
        await waitForTitle(app, window.id, `\u2022 ${name}.md`);
        writeFileSync(files[i], `outside ${round}\n`);
        await waitFor(() => page.evaluate<boolean>(`!!document.querySelector('.disk-bar')`), `the disk bar in ${name}, round ${round}`, LONG);
        await app.key(window.id, 'ctrl+s');
        const dialog = await newWindow(app, windows, 6);
        await waitFor(async () => {
          if ((await app.windows()).some((w) => w.id === dialog.id)) await app.key(dialog.id, 'alt+r').catch(() => undefined);
          return (await app.windows()).length === 5;
        }, 'the question answered', LONG);
        await waitForTitle(app, window.id, `${name}.md`);
        expect(readFileSync(files[i], 'utf8')).toBe(`# ${name}${round === 1 ? '1' : '12'}\n`);
      }
    }
    expect(app.process.exitCode).toBeNull();
    for (const page of pages) page.close();
  } finally {
    await app.stop();
  }
  expect(app.stderr).not.toMatch(/ended unexpectedly|stopped answering|CRITICAL/);
}, 300_000);
