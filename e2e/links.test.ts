// Links in the real app with real keys and clicks: Ctrl+K makes a link of a selected word through
// the link menu and opens the menu again on that link with its address to change, each save
// writes the link; Open on a relative link to a Markdown file opens it in a window of its own.
import { execFile } from 'node:child_process';
import { mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { promisify } from 'node:util';
import { expect, test } from 'vitest';
import { freshHome, Tessel, waitFor } from './harness/app';
import { editorFocused, firstWindowShown, LONG, newWindow, useDesktop, waitForTitle } from './harness/document-window';
import type { PageSession } from './harness/inspector';
import { clickElement, pageOffset } from './harness/pointer';

const desktop = useDesktop();
const run = promisify(execFile);
const xdotool = (app: Tessel, ...args: string[]) => run('xdotool', args, { env: { ...process.env, ...app.desktop.env } });

/** The link menu's address field, when it has the keys. */
const fieldWithKeys = (page: PageSession) =>
  page.evaluate<string | null>(`(() => {
    const field = document.querySelector('.link-menu-input');
    return field && field === document.activeElement ? field.value : null;
  })()`);

const selectedText = (page: PageSession) =>
  page.evaluate<string>(`(() => {
    const { state } = document.querySelector('.wysiwyg-editor').editor;
    return state.doc.textBetween(state.selection.from, state.selection.to);
  })()`);

test('Ctrl+K makes a link of the selected word and edits the link under the caret; saving writes both', async () => {
  const home = freshHome();
  const file = join(home, 'links.md');
  writeFileSync(file, '# Links\n\nRead the manual\n');
  const app = await Tessel.launch(desktop(), { home, args: [file] });
  try {
    const { window, page } = await firstWindowShown(app);
    await clickElement(app, window.id, page, '.wysiwyg-editor > p');
    await waitFor(() => editorFocused(page), 'the editor focused', LONG);
    await app.key(window.id, 'End');
    await app.key(window.id, 'ctrl+shift+Left');
    await waitFor(async () => (await selectedText(page)) === 'manual' || undefined, 'the word selected', LONG);

    // A new link: the menu opens on the selection with an empty address to type.
    await app.key(window.id, 'ctrl+k');
    expect(await waitFor(async () => (await fieldWithKeys(page)) ?? undefined, 'the link menu with the keys', LONG)).toBe('');
    await app.type(window.id, 'example.com/manual');
    await waitFor(async () => (await fieldWithKeys(page)) === 'example.com/manual' || undefined, 'the address typed', LONG);
    await app.key(window.id, 'Return');
    await waitFor(
      () => page.evaluate<boolean>(`!document.querySelector('.link-menu') && document.querySelector('.wysiwyg-editor a')?.getAttribute('href') === 'https://example.com/manual'`),
      'the link made',
      LONG,
    );
    await waitFor(() => editorFocused(page), 'the keys back in the text', LONG);
    await app.key(window.id, 'ctrl+s');
    await waitFor(() => readFileSync(file, 'utf8') === '# Links\n\nRead the [manual](https://example.com/manual)\n' || undefined, 'the link saved', LONG).catch(
      (error) => {
        throw new Error(`${(error as Error).message}: ${JSON.stringify(readFileSync(file, 'utf8'))}`);
      },
    );

    // Ctrl+K with the caret inside the link: its address, ready to change.
    await app.key(window.id, 'Left');
    await app.key(window.id, 'Right');
    await app.key(window.id, 'Right');
    await app.key(window.id, 'ctrl+k');
    expect(await waitFor(async () => (await fieldWithKeys(page)) || undefined, 'the link menu on the link', LONG)).toBe('https://example.com/manual');
    await app.key(window.id, 'ctrl+a');
    await app.type(window.id, 'https://example.org/guide');
    await waitFor(async () => (await fieldWithKeys(page)) === 'https://example.org/guide' || undefined, 'the new address typed', LONG);
    await app.key(window.id, 'Return');
    await waitFor(
      () => page.evaluate<boolean>(`document.querySelector('.wysiwyg-editor a')?.getAttribute('href') === 'https://example.org/guide'`),
      'the link changed',
      LONG,
    );
    await waitFor(() => editorFocused(page), 'the keys back in the text', LONG);
    await app.key(window.id, 'ctrl+s');
    await waitFor(() => readFileSync(file, 'utf8') === '# Links\n\nRead the [manual](https://example.org/guide)\n' || undefined, 'the changed link saved', LONG).catch(
      (error) => {
        throw new Error(`${(error as Error).message}: ${JSON.stringify(readFileSync(file, 'utf8'))}`);
      },
    );

    // The caret moved to the link's end: what is typed there is plain text, not more link.
    await app.key(window.id, 'End');
    await app.type(window.id, 's, twice');
    await waitFor(() => page.evaluate<boolean>(`document.querySelector('.wysiwyg-editor p').textContent.endsWith('manuals, twice')`), 'the typing', LONG);
    await app.key(window.id, 'ctrl+s');
    await waitFor(() => readFileSync(file, 'utf8') === '# Links\n\nRead the [manual](https://example.org/guide)s, twice\n' || undefined, 'the text after the link saved', LONG).catch(
      (error) => {
        throw new Error(`${(error as Error).message}: ${JSON.stringify(readFileSync(file, 'utf8'))}`);
      },
    );
  } finally {
    await app.stop();
  }
}, 240_000);

test("Open on a relative link to a Markdown file opens it from the document's folder in a window of its own", async () => {
  const home = freshHome();
  const folder = join(home, 'notes');
  mkdirSync(join(folder, 'more'), { recursive: true });
  const file = join(folder, 'index.md');
  writeFileSync(file, '# Index\n\nSee [the plan](more/plan%20B.md).\n');
  writeFileSync(join(folder, 'more', 'plan B.md'), '# Plan B\n');
  const app = await Tessel.launch(desktop(), { home, args: [file] });
  try {
    const { window, page } = await firstWindowShown(app);
    // One calibration press, before the menu is open: a press elsewhere would close it.
    const offset = await pageOffset(app, window.id, page);
    const click = async (selector: string) => {
      const box = await page.evaluate<{ x: number; y: number }>(
        `(() => { const r = document.querySelector(${JSON.stringify(selector)}).getBoundingClientRect(); return { x: r.x + r.width / 2, y: r.y + r.height / 2 }; })()`,
      );
      await app.focus(window.id);
      await xdotool(app, 'mousemove', '--window', window.id, String(Math.round(offset.x + box.x)), String(Math.round(offset.y + box.y)), 'click', '1');
    };
    await click('.wysiwyg-editor a');
    await waitFor(() => page.evaluate<boolean>(`!!document.querySelector('.link-menu-view')`), 'the link menu', LONG);
    // The menu's first action is Open.
    expect(await page.evaluate<string>(`document.querySelector('.link-menu-view .link-menu-btn').textContent`)).toBe('Open');
    await click('.link-menu-view .link-menu-btn');
    const opened = await newWindow(app, [window], 2);
    await waitForTitle(app, opened.id, 'plan B.md');
  } finally {
    await app.stop();
  }
}, 120_000);
