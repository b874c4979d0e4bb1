// Export in the real app: both save dialogs start beside the document with its name, the PDF
// carries the document's name as its title, and the HTML file carries the pictures beside the
// document inside itself.
import { execFile } from 'node:child_process';
import { existsSync, mkdirSync, readFileSync, statSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { promisify } from 'node:util';
import { expect, test } from 'vitest';
import { freshHome, Tessel, waitFor } from './harness/app';
import { LONG, shown, useDesktop } from './harness/document-window';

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

test('PDF and HTML exports start beside the document with its name; the PDF is titled after it; pictures go inside the HTML', async () => {
  const home = freshHome();
  const folder = join(home, 'notes folder');
  mkdirSync(join(folder, 'images'), { recursive: true });
  writeFileSync(join(folder, 'images', 'dot.png'), PIXEL);
  const file = join(folder, 'Field notes.md');
  writeFileSync(file, '# Field notes\n\nA heron.[^1]\n\n![dot](images/dot.png)\n\n[^1]: Grey.\n');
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
  } finally {
    await app.stop();
  }
});
