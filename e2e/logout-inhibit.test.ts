// While a document has unsaved changes, the app asks the desktop's session manager to hold off
// logging out, and lets go once nothing is unsaved.
import { spawn, type ChildProcess } from 'node:child_process';
import { readFileSync, writeFileSync } from 'node:fs';
import { join, resolve } from 'node:path';
import { expect, test } from 'vitest';
import { freshHome, Tessel, waitFor } from './harness/app';
import { editorText, LONG, shown, typeAtEnd, useDesktop } from './harness/document-window';

const SESSION_MANAGER = resolve(__dirname, '../build/session_manager');

const desktop = useDesktop();

test('an edit inhibits logging out with a reason; saving lifts it; a second edit inhibits again', async () => {
  const manager: ChildProcess = spawn(SESSION_MANAGER, [], { env: { ...process.env, ...desktop().env }, stdio: ['ignore', 'pipe', 'inherit'] });
  let calls = '';
  manager.stdout!.on('data', (chunk) => (calls += chunk.toString()));
  const home = freshHome();
  const a = join(home, 'a.md');
  writeFileSync(a, '# Notes\n\nFirst.\n');
  let app: Tessel | undefined;
  try {
    // GTK looks for the session manager once, when the app starts.
    await waitFor(() => calls.startsWith('ready\n'), 'the session manager on the bus');
    app = await Tessel.launch(desktop(), { home, args: [a] });
    const [window] = await app.waitForWindows(1, LONG);
    const [page] = await app.pages(1);
    await shown(page);
    const lines = () => calls.trim().split('\n').slice(1);
    expect(lines()).toEqual([]);

    await typeAtEnd(app, window, page, ' more');
    await expect.poll(lines, { timeout: LONG }).toEqual(['inhibit 1 Some documents have unsaved changes']);
    // One inhibition however many further edits.
    await typeAtEnd(app, window, page, ' again');
    await expect.poll(() => editorText(page), { timeout: LONG }).toBe('NotesFirst. more again');

    await app.key(window.id, 'ctrl+s');
    await expect.poll(() => readFileSync(a, 'utf8'), { timeout: LONG, interval: 200 }).toBe('# Notes\n\nFirst. more again\n');
    await expect.poll(lines, { timeout: LONG }).toEqual(['inhibit 1 Some documents have unsaved changes', 'uninhibit']);

    await typeAtEnd(app, window, page, '!');
    await expect.poll(lines, { timeout: LONG }).toEqual([
      'inhibit 1 Some documents have unsaved changes',
      'uninhibit',
      'inhibit 1 Some documents have unsaved changes',
    ]);
    page.close();
  } finally {
    await app?.stop();
    manager.kill();
  }
}, 180_000);
