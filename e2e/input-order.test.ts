// Input keeps its order when the page is slower than the typing: real keys (XTEST, through
// xdotool) typed fast with real clicks between the bursts, then Ctrl+S; the file holds every
// key where it was typed, in order.
import { execFile } from 'node:child_process';
import { readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { promisify } from 'node:util';
import { expect, test } from 'vitest';
import { freshHome, Tessel, waitFor } from './harness/app';
import { editorFocused, LONG, shown, useDesktop, waitForTitle } from './harness/document-window';
import { pageOffset } from './harness/pointer';

const run = promisify(execFile);
const desktop = useDesktop();

const SAVE_WAIT = 240_000;
const PARAGRAPHS = ['One:', 'Two:', 'Three:', 'Four:'];
// Eight bursts of 25 characters, each its own words: where one lands tells which burst it was.
const BURSTS = Array.from({ length: 8 }, (_, burst) =>
  Array.from({ length: 6 }, (_, word) => ` ${String.fromCharCode(97 + word)}${burst}${String.fromCharCode(107 + burst)}`).join('') + '.',
);

test('200 keys typed at 5 ms with a click between bursts, then Ctrl+S: the file holds every key where it was typed, in order', async () => {
  expect(BURSTS.join('')).toHaveLength(200);
  const home = freshHome();
  const doc = join(home, 'order.md');
  const original = PARAGRAPHS.join('\n\n') + '\n';
  writeFileSync(doc, original);
  const app = await Tessel.launch(desktop(), { home, args: [doc] });
  const xdotool = (...args: string[]) => run('xdotool', args, { env: { ...process.env, ...app.desktop.env } });
  try {
    const [window] = await app.waitForWindows(1, LONG);
    const [page] = await app.pages(1);
    await shown(page);
    const offset = await pageOffset(app, window.id, page);
    await waitFor(() => editorFocused(page), 'the editor focused', LONG);
    // Just inside each paragraph's right edge, past its text: a click there puts the caret at its end.
    const ends = await page.evaluate<{ x: number; y: number }[]>(`[...document.querySelectorAll('.wysiwyg-editor > p')].map((p) => {
      const r = p.getBoundingClientRect();
      return { x: Math.round(r.right - 4), y: Math.round(r.top + r.height / 2) };
    })`);
    expect(ends).toHaveLength(PARAGRAPHS.length);
    await app.focus(window.id);
    for (const [i, burst] of BURSTS.entries()) {
      const end = ends[i % PARAGRAPHS.length];
      await xdotool('mousemove', '--window', window.id, String(offset.x + end.x), String(offset.y + end.y), 'click', '1');
      await xdotool('type', '--delay', '5', burst);
    }
    await xdotool('key', 'ctrl+s');
    // On a busy machine the page may take only a few keys a second: the save comes once it has
    // taken every key before it, and the title then says saved.
    await waitFor(() => readFileSync(doc, 'utf8') !== original, 'the save', SAVE_WAIT);
    await waitForTitle(app, window.id, 'order.md');
    const expected = PARAGRAPHS.map((start, i) => start + BURSTS[i] + BURSTS[i + PARAGRAPHS.length]).join('\n\n') + '\n';
    expect(readFileSync(doc, 'utf8')).toBe(expected);
    page.close();
  } finally {
    await app.stop();
  }
}, 420_000);
