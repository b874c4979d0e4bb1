// Export in the real app: both save dialogs and Print to File start beside the document with its
// name, the PDF carries the document's name as its title, and the HTML file carries the pictures and fonts
// inside itself: a browser with no network shows it whole.
import { execFile } from 'node:child_process';
import { closeSync, constants, existsSync, mkdirSync, openSync, readFileSync, statSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { pathToFileURL } from 'node:url';
import { promisify } from 'node:util';
import { expect, test } from 'vitest';
import { launchChromium } from '../ui/testing/browser';
import { freshHome, Tessel, waitFor } from './harness/app';
import { LONG, shown, toast, typeAtEnd, useDesktop, waitForTitle, windowTitle } from './harness/document-window';

const desktop = useDesktop();
const run = promisify(execFile);

async function activate(action: string): Promise<void> {
  await run(
    'gdbus',
    ['call', '--session', '--dest', 'com.tessel.app', '--object-path', '/com/tessel/app', '--method', 'org.gtk.Actions.Activate', action, '[]', '{}'],
    { env: { ...process.env, ...desktop().env } },
  );
}

/** Runs an export menu item and takes what its save dialog proposes, as Return does. */
async function exportProposed(app: Tessel, windowId: string, action: string, expected: string): Promise<void> {
  await app.focus(windowId);
  await activate(action);
  const windows = await app.waitForWindows(2, LONG);
  const dialog = windows.find((w) => w.id !== windowId)!.id;
  // The dialog fills in its folder's listing before it takes keys reliably.
  await new Promise((resolve) => setTimeout(resolve, 1000));
  await app.key(dialog, 'Return');
  await waitFor(() => (existsSync(expected) && statSync(expected).size > 0) || undefined, `${expected} written`, LONG);
}

// The smallest PNG: one red pixel.
const PIXEL = Buffer.from(
  'iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8DwHwAFBQIAX8jx0gAAAABJRU5ErkJggg==',
  'base64',
);

test('PDF and HTML exports start beside the document with its name; the PDF is titled after it; the HTML holds its pictures and fonts and shows whole offline', async () => {
  const home = freshHome();
  const folder = join(home, 'notes folder');
  mkdirSync(join(folder, 'images'), { recursive: true });
  writeFileSync(join(folder, 'images', 'dot.png'), PIXEL);
  const file = join(folder, 'Field notes.md');
  writeFileSync(
    file,
    '# Field notes\n\nA heron.[^1] A *still* **grey** heron.[^2]\n\n> [!NOTE]\n> Keep still.\n\n![dot](images/dot.png)\n\n```js\nconst depth = 3; // feet\n```\n\n[^1]: Grey.\n\n[^2]: Tall.\n',
  );
  const app = await Tessel.launch(desktop(), { home, args: [file] });
  try {
    const [window] = await app.waitForWindows(1, LONG);
    const [page] = await app.pages(1);
    await shown(page);

    const pdf = join(folder, 'Field notes.pdf');
    await exportProposed(app, window.id, 'cmd-exportPdf', pdf);
    const info = await waitFor(async () => {
      try {
        return (await run('pdfinfo', [pdf])).stdout;
      } catch {
        return undefined; // still being written
      }
    }, 'the PDF whole', LONG);
    expect(info).toMatch(/^Title:\s+Field notes$/m);

    const html = join(folder, 'Field notes.html');
    await exportProposed(app, window.id, 'cmd-exportHtml', html);
    const exported = readFileSync(html, 'utf8');
    expect(exported).toContain('<title>Field notes</title>');
    expect(exported).toMatch(/<img src="data:image\/png;base64,[^"]+" alt="dot">/);
    expect(exported).toMatch(/<sup data-footnote-ref="1" class="footnote-ref" data-number="1" id="fnref-1"><a href="#fn-1">1<\/a><\/sup>/);
    expect(exported.match(/url\((?!"data:)[^)]*\)/g) ?? []).toEqual([]);
    expect(exported).toMatch(/@font-face \{[^}]*url\("data:font\/woff2;base64,/);

    // A browser with no network: every request that would leave is refused and recorded.
    const browser = await launchChromium();
    try {
      const context = await browser.newContext({ viewport: { width: 900, height: 900 } });
      const leaving: string[] = [];
      await context.route(/^(?!file:|data:)/, (route) => {
        leaving.push(route.request().url());
        return route.abort();
      });
      const shownPage = await context.newPage();
      await shownPage.goto(pathToFileURL(html).href, { waitUntil: 'load' });
      const seen = await shownPage.evaluate(async () => {
        await document.fonts.ready;
        const family = (element: Element) => getComputedStyle(element).fontFamily.split(',')[0].trim().replace(/^["']|["']$/g, '');
        return {
          refs: Array.from(document.querySelectorAll('sup.footnote-ref a'), (a) => [a.textContent, a.getAttribute('href')]),
          backs: Array.from(document.querySelectorAll('.footnote-definition'), (d) => [d.id, d.querySelector('a.footnote-backref')?.getAttribute('href')]),
          coloured: getComputedStyle(document.querySelector('pre code .hljs-keyword')!).color !== getComputedStyle(document.querySelector('pre code')!).color,
          picture: (document.querySelector('img') as HTMLImageElement).naturalWidth,
          // The faces the page asked for were all inside the file: none failed to load.
          failedFaces: Array.from(document.fonts).filter((face) => face.status === 'error').map((face) => face.family),
          loaded: [...new Set(Array.from(document.fonts).filter((face) => face.status === 'loaded').map((face) => face.family.replace(/["']/g, '')))],
          // Only families the document's text uses come inside.
          unused: [...new Set(Array.from(document.fonts, (face) => face.family.replace(/["']/g, '')))].filter(
            (name) => !Array.from(document.querySelectorAll('.paper, .paper *')).some((element) => family(element) === name),
          ),
          alert: [document.querySelector('blockquote')!.className, document.querySelector('.alert-title')?.textContent, family(document.querySelector('.alert-title')!)],
        };
      });
      expect(seen).toEqual({
        refs: [['1', '#fn-1'], ['2', '#fn-2']],
        backs: [['fn-1', '#fnref-1'], ['fn-2', '#fnref-2']],
        coloured: true,
        picture: 1,
        failedFaces: [],
        loaded: ['Inter'],
        unused: [],
        alert: ['alert alert-note', 'Note', 'Inter'],
      });
      expect(leaving).toEqual([]);
    } finally {
      await browser.close();
    }
  } finally {
    await app.stop();
  }
}, 180_000);

test("Print to File proposes the document's folder and name", async () => {
  const home = freshHome();
  const folder = join(home, 'notes folder');
  mkdirSync(folder);
  const file = join(folder, 'Field notes.md');
  writeFileSync(file, '# Field notes\n\nA heron.\n');
  const app = await Tessel.launch(desktop(), { home, args: [file] });
  const xdotool = (...args: string[]) => run('xdotool', args, { env: { ...process.env, ...desktop().env } });
  try {
    const [window] = await app.waitForWindows(1, LONG);
    const [page] = await app.pages(1);
    await shown(page);
    await app.focus(window.id);
    await activate('cmd-print');
    const windows = await app.waitForWindows(2, LONG);
    const dialog = windows.find((w) => w.id !== window.id)!;
    // The dialog lists its printers before it takes clicks reliably.
    await new Promise((resolve) => setTimeout(resolve, 2000));
    await app.focus(dialog.id);
    // The printer list's first row, Print to File (the only printer here), then Print.
    await xdotool('mousemove', '--window', dialog.id, '85', '91', 'click', '1');
    await new Promise((resolve) => setTimeout(resolve, 1000));
    await xdotool('mousemove', '--window', dialog.id, String(dialog.width - 45), String(dialog.height - 28), 'click', '1');
    const pdf = join(folder, 'Field notes.pdf');
    const info = await waitFor(async () => {
      try {
        return (await run('pdfinfo', [pdf])).stdout;
      } catch {
        return undefined; // not there yet, or still being written
      }
    }, 'the printed file beside the document', LONG);
    expect(info).toMatch(/^Title:\s+Field notes$/m);
  } finally {
    await app.stop();
  }
}, 120_000);

test('an export onto a pipe another program holds open is refused with its reason, and two other windows save meanwhile', async () => {
  const home = freshHome();
  const notes = join(home, 'notes.md');
  writeFileSync(notes, '# Notes\n');
  const files = ['a.md', 'b.md'].map((name) => join(home, name));
  for (const file of files) writeFileSync(file, 'Start.\n');
  // Where the export dialog proposes to write: a pipe whose reader never reads.
  const pipe = join(home, 'notes.html');
  await run('mkfifo', [pipe]);
  const reader = openSync(pipe, constants.O_RDONLY | constants.O_NONBLOCK);
  const app = await Tessel.launch(desktop(), { home, args: [notes, ...files] });
  try {
    const windows = await app.waitForWindows(3, LONG);
    const pages = await app.pages(3);
    for (const page of pages) await shown(page);
    const named = async (name: string) => {
      for (const [i, window] of windows.entries()) {
        if ((await windowTitle(app, window.id)) === name) return { window, page: pages[i] };
      }
      return undefined;
    };
    const [exporter, first, second] = await Promise.all(
      ['notes.md', 'a.md', 'b.md'].map((name) => waitFor(() => named(name), `the window of ${name}`, LONG)),
    );

    await app.focus(exporter.window.id);
    await activate('cmd-exportHtml');
    const chooser = (await app.waitForWindows(4, LONG)).find((w) => !windows.some((k) => k.id === w.id))!;
    // The dialog fills in its folder's listing before it takes keys reliably.
    await new Promise((resolve) => setTimeout(resolve, 1000));
    await app.key(chooser.id, 'Return');
    // The pipe is there under that name: the dialog asks to replace it.
    const question = (await app.waitForWindows(5, LONG)).find((w) => w.id !== chooser.id && !windows.some((k) => k.id === w.id))!;
    await app.key(question.id, 'alt+r');
    await waitFor(async () => ((await toast(exporter.page)) ?? '').startsWith('Failed to export'), 'the export refused', LONG);
    expect(await toast(exporter.page)).toMatch(/pipe or a device|regular file/i);

    for (const [i, { window, page }] of [first, second].entries()) {
      await typeAtEnd(app, window, page, ` Saved ${i}.`);
      await app.key(window.id, 'ctrl+s');
    }
    for (const [i, { window }] of [first, second].entries()) {
      await waitForTitle(app, window.id, i === 0 ? 'a.md' : 'b.md');
      await waitFor(() => readFileSync(files[i], 'utf8') === `Start. Saved ${i}.\n` || undefined, `${files[i]} saved`, LONG);
    }
    // Nothing was written into the pipe, and it is still a pipe.
    expect(statSync(pipe).isFIFO()).toBe(true);
  } finally {
    closeSync(reader);
    await app.stop();
  }
}, 180_000);
