// The document session in the real app: real keys and clicks, checked on disk, in the
// window titles and in the page itself.
import { existsSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { expect, test } from 'vitest';
import { freshHome, Tessel, waitFor, type WindowInfo } from './harness/app';
import { editorText, LONG, newWindow, shown, titleInPage, typeAtEnd, useDesktop, waitForTitle } from './harness/document-window';
import { clickElement } from './harness/pointer';

const desktop = useDesktop();

function windowCount(app: Tessel, count: number): Promise<WindowInfo[]> {
  return app.waitForWindows(count, LONG);
}

test('the first launch shows the welcome document, untitled and unedited', async () => {
  const app = await Tessel.launch(desktop());
  try {
    const [window] = await windowCount(app, 1);
    const [page] = await app.pages(1);
    await shown(page);
    expect(await page.evaluate(`document.querySelector('.wysiwyg-editor h1').textContent`)).toBe('Welcome to Tessel');
    expect(await page.evaluate(`document.querySelectorAll('.wysiwyg-editor h2').length`)).toBe(2);
    expect(await titleInPage(page)).toBe('Untitled');
    await waitForTitle(app, window.id, 'Untitled');
    page.close();
  } finally {
    await app.stop();
  }
}, 180_000);

test('a file from the command line: typing marks it edited, Ctrl+S writes Markdown, Ctrl+Shift+S moves to a new path', async () => {
  const home = freshHome();
  const a = join(home, 'a.md');
  const original = '# Notes\n\nFirst line.\n';
  writeFileSync(a, original);
  const app = await Tessel.launch(desktop(), { home, args: [a] });
  try {
    const [window] = await windowCount(app, 1);
    const [page] = await app.pages(1);
    await shown(page);
    await waitForTitle(app, window.id, 'a.md');

    await typeAtEnd(app, window, page, ' Typed');
    await waitForTitle(app, window.id, '\u2022 a.md');
    await expect.poll(() => editorText(page), { timeout: LONG }).toBe('NotesFirst line. Typed');
    expect(await titleInPage(page)).toBe('a.md \u2014 Edited');

    await app.key(window.id, 'ctrl+s');
    await expect.poll(() => readFileSync(a, 'utf8'), { timeout: LONG, interval: 200 }).toBe('# Notes\n\nFirst line. Typed\n');
    await waitForTitle(app, window.id, 'a.md');
    expect(await page.evaluate(`document.querySelector('.notification').textContent`)).toBe('Saved a.md');
    const saved = readFileSync(a, 'utf8');

    // Save As: the GTK dialog proposes the name; a full path typed over it picks the new file.
    await typeAtEnd(app, window, page, ' More');
    await app.key(window.id, 'ctrl+shift+s');
    const dialog = await newWindow(app, [window], 2);
    const b = join(home, 'b.md');
    await app.key(dialog.id, 'ctrl+a');
    await app.type(dialog.id, b);
    await app.key(dialog.id, 'Return');
    await expect
      .poll(() => (existsSync(b) ? readFileSync(b, 'utf8') : null), { timeout: LONG, interval: 200 })
      .toBe('# Notes\n\nFirst line. Typed More\n');
    await windowCount(app, 1);
    await waitForTitle(app, window.id, 'b.md');
    expect(readFileSync(a, 'utf8')).toBe(saved);
    page.close();
  } finally {
    await app.stop();
  }
}, 180_000);

test('a wiki link opens the neighbouring file in a new window', async () => {
  const home = freshHome();
  const a = join(home, 'a.md');
  writeFileSync(a, 'See [[Plan]] for details.\n');
  writeFileSync(join(home, 'Plan.md'), '# The plan\n');
  const app = await Tessel.launch(desktop(), { home, args: [a] });
  try {
    const [window] = await windowCount(app, 1);
    const [page] = await app.pages(1);
    await shown(page);
    await clickElement(app, window.id, page, '.wysiwyg-editor a.wikilink');
    const opened = await newWindow(app, [window], 2);
    await waitForTitle(app, opened.id, 'Plan.md');
    page.close(); // the inspector serves one session per page
    const pages = await app.pages(2);
    for (const p of pages) await shown(p);
    const titles = await Promise.all(pages.map(titleInPage));
    expect([...titles].sort()).toEqual(['Plan.md', 'a.md']); // the first window is as it was
    const planPage = pages[titles.indexOf('Plan.md')];
    expect(await planPage.evaluate(`document.querySelector('.wysiwyg-editor h1').textContent`)).toBe('The plan');
    for (const p of pages) p.close();
  } finally {
    await app.stop();
  }
}, 180_000);

test('closing an edited window asks first, and a saved one closes at once', async () => {
  const home = freshHome();
  const a = join(home, 'a.md');
  writeFileSync(a, 'Text\n');
  const app = await Tessel.launch(desktop(), { home, args: [a] });
  try {
    const [window] = await windowCount(app, 1);
    const [page] = await app.pages(1);
    await shown(page);
    await typeAtEnd(app, window, page, '!');
    await waitForTitle(app, window.id, '\u2022 a.md');

    await app.key(window.id, 'ctrl+w');
    const question = await newWindow(app, [window], 2);
    // Escape keeps the work; the question may take a moment to take keys.
    await waitFor(async () => {
      if ((await app.windows()).some((w) => w.id === question.id)) await app.key(question.id, 'Escape').catch(() => undefined);
      await new Promise((r) => setTimeout(r, 300));
      return (await app.windows()).length === 1;
    }, 'the question answered', LONG);
    expect(await page.evaluate(`document.querySelector('.wysiwyg-editor').textContent`)).toBe('Text!');

    await app.key(window.id, 'ctrl+s');
    await waitForTitle(app, window.id, 'a.md');
    expect(readFileSync(a, 'utf8')).toBe('Text!\n');
    page.close();
    await app.key(window.id, 'ctrl+w');
    await waitFor(async () => (await app.windows()).length === 0, 'the window to close', LONG);
  } finally {
    await app.stop();
  }
}, 180_000);
