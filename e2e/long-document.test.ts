// A long document in the real app: only the blocks near the view are in the page, yet
// keys move through the rest and a save changes only what was typed.
import { readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { expect, test } from 'vitest';
import { freshHome, Tessel, waitFor } from './harness/app';
import { LONG, shown, useDesktop, waitForTitle } from './harness/document-window';

const desktop = useDesktop();

test('keys reach undrawn blocks, and saving writes only the lines typed in', async () => {
  const home = freshHome();
  const file = join(home, 'long.md');
  const lines = Array.from({ length: 2000 }, (_, i) => (i % 100 === 0 ? `## Part ${i / 100}` : `Line ${i} of *the* notes.`));
  const text = `${lines.join('\n\n')}\n`;
  writeFileSync(file, text);
  const app = await Tessel.launch(desktop(), { home, args: [file] });
  try {
    const [window] = await app.waitForWindows(1, LONG);
    const [page] = await app.pages(1);
    await shown(page);
    const undrawn = () => page.evaluate<number>(`document.querySelectorAll('.drawn-placeholder').length`);
    await waitFor(async () => (await undrawn()) > 1500, 'the far blocks left undrawn', LONG);
    await app.focus(window.id);
    // To the end, through every undrawn block, and type there.
    await app.key(window.id, 'ctrl+End');
    await app.type(window.id, ' end');
    await waitForTitle(app, window.id, '\u2022 long.md');
    // Back up a few views and type again.
    for (let i = 0; i < 3; i += 1) await app.key(window.id, 'Page_Up');
    await app.key(window.id, 'End');
    await app.type(window.id, ' up');
    await waitFor(() => page.evaluate<boolean>(`document.querySelector('.ProseMirror').textContent.includes('notes. up')`), 'the second word typed', LONG);
    await app.key(window.id, 'ctrl+s');
    await waitForTitle(app, window.id, 'long.md');
    const saved = readFileSync(file, 'utf8').split('\n');
    const before = text.split('\n');
    expect(saved.length).toBe(before.length);
    const changed = before.flatMap((line, i) => (line === saved[i] ? [] : [[line, saved[i]]]));
    expect(changed).toHaveLength(2);
    expect(changed[1]).toEqual(['Line 1999 of *the* notes.', 'Line 1999 of *the* notes. end']);
    expect(changed[0][1]).toBe(`${changed[0][0]} up`);
    // Still drawn only near the view.
    expect(await undrawn()).toBeGreaterThan(1500);
  } finally {
    await app.stop();
  }
}, 180_000);
