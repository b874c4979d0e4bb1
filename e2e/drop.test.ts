// Files dragged from another program onto a window, in the real app: text files open, each in
// its own window; pictures alone go into the document as before.
import { execFile, spawn, type ChildProcess } from 'node:child_process';
import { existsSync, readFileSync, writeFileSync } from 'node:fs';
import { join, resolve } from 'node:path';
import { promisify } from 'node:util';
import { expect, test } from 'vitest';
import { freshHome, Tessel, waitFor, type WindowInfo } from './harness/app';
import { LONG, shown, useDesktop } from './harness/document-window';

const run = promisify(execFile);
const DRAG_SOURCE = resolve(__dirname, '../build/drag_source');

const desktop = useDesktop();
const PNG = Buffer.from(
  'iVBORw0KGgoAAAANSUhEUgAAAAIAAAADCAIAAAA2iEnWAAAADklEQVR4nGM4AQYMKBQAk70OESyOnt0AAAAASUVORK5CYII=',
  'base64',
);

const xdotool = async (...args: string[]) =>
  (await run('xdotool', args, { env: { ...process.env, ...desktop().env } })).stdout;

/** Drags `files` from a stand-in file manager onto the middle of `target`, with real pointer moves. */
async function dragFiles(files: string[], target: WindowInfo): Promise<void> {
  const source: ChildProcess = spawn(DRAG_SOURCE, files, { env: { ...process.env, ...desktop().env }, stdio: 'ignore' });
  try {
    const id = await waitFor(async () => {
      const found = await xdotool('search', '--onlyvisible', '--pid', String(source.pid)).catch(() => '');
      return found.split('\n').filter(Boolean)[0];
    }, 'the drag source window', LONG);
    // Beside the target, so the drop lands on the target alone.
    const [sx, sy] = [target.x + target.width + 40, target.y + 40];
    await xdotool('windowmove', '--sync', id, String(sx), String(sy));
    await xdotool('mousemove', '--sync', String(sx + 60), String(sy + 60));
    await xdotool('mousedown', '1');
    const [tx, ty] = [target.x + target.width / 2, target.y + target.height / 2];
    for (let step = 1; step <= 12; step++) {
      const x = sx + 60 + ((tx - sx - 60) * step) / 12;
      const y = sy + 60 + ((ty - sy - 60) * step) / 12;
      await xdotool('mousemove', String(Math.round(x)), String(Math.round(y)));
      await new Promise((r) => setTimeout(r, 60));
    }
    await new Promise((r) => setTimeout(r, 300));
    await xdotool('mouseup', '1');
    await new Promise((r) => setTimeout(r, 500));
  } finally {
    source.kill();
  }
}

test('pictures alone dropped go into the document; dropped text files open each in its own window, a picture among them is not inserted', async () => {
  const home = freshHome();
  const doc = join(home, 'doc.md');
  writeFileSync(doc, 'Target\n');
  const [a, b, pic] = [join(home, 'a.md'), join(home, 'notes.txt'), join(home, 'pic.png')];
  writeFileSync(a, '# A\n');
  writeFileSync(b, 'plain notes\n');
  writeFileSync(pic, PNG);
  const app = await Tessel.launch(desktop(), { home, args: [doc] });
  try {
    const [window] = await app.waitForWindows(1, LONG);
    const [page] = await app.pages(1);
    await shown(page);
    const pictures = () => page.evaluate<number>(`document.querySelectorAll('.wysiwyg-editor img:not(.ProseMirror-separator)').length`);

    await dragFiles([pic], window);
    await waitFor(async () => (await pictures()) === 1, 'the dropped picture in the document', LONG);
    await waitFor(() => existsSync(join(home, 'images', 'pic.png')), 'the picture stored beside the document', LONG);
    expect(readFileSync(join(home, 'images', 'pic.png'))).toEqual(PNG);
    expect(await app.windows()).toHaveLength(1);

    await dragFiles([a, b, pic], window);
    const windows = await app.waitForWindows(3, LONG);
    const titles = async () => (await app.windows()).map((w) => w.title).sort();
    await waitFor(async () => (await titles()).join() === ['a.md', 'notes.txt', '\u2022 doc.md'].join(), 'the dropped files’ titles', LONG);
    expect(await pictures()).toBe(1);

    // The same file again presents its window rather than opening a second one: a new file
    // dropped after it gets its window, and a second one for the same file would have come first.
    await dragFiles([a], window);
    const c = join(home, 'c.md');
    writeFileSync(c, '# C\n');
    await dragFiles([c], window);
    await waitFor(async () => (await titles()).includes('c.md'), 'the next dropped file\'s window', LONG);
    expect(await app.windows()).toHaveLength(windows.length + 1);

    page.close();
  } finally {
    await app.stop();
  }
}, 240_000);
