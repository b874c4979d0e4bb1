// Pictures beside the document, in the real app: paths as written display through the host
// (and only pictures from the document's tree), the saved file keeps them byte for byte, and a
// pasted picture becomes a file in images/ beside the document, whether it came as a named file
// or as bare picture data on the real clipboard.
import { execFile, spawn } from 'node:child_process';
import { existsSync, mkdirSync, readdirSync, readFileSync, symlinkSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { promisify } from 'node:util';
import { expect, test } from 'vitest';
import { freshHome, Tessel, waitFor } from './harness/app';
import { LONG, shown, useDesktop, waitForTitle, windowTitle } from './harness/document-window';
import type { PageSession } from './harness/inspector';

const run = promisify(execFile);

const desktop = useDesktop();

// A 2x3 PNG: its size tells it apart from a broken picture (0x0).
const PNG = Buffer.from(
  'iVBORw0KGgoAAAANSUhEUgAAAAIAAAADCAIAAAA2iEnWAAAADklEQVR4nGM4AQYMKBQAk70OESyOnt0AAAAASUVORK5CYII=',
  'base64',
);


/** Each picture's alt text with its natural size once every one has loaded or failed. */
async function pictureSizes(page: PageSession): Promise<Record<string, string>> {
  return waitFor(
    () =>
      page.evaluate<Record<string, string> | false>(`(() => {
        const images = [...document.querySelectorAll('.wysiwyg-editor img:not(.ProseMirror-separator)')];
        images.forEach((img) => { img.loading = 'eager'; });
        if (!images.length || images.some((img) => !img.complete)) return false;
        return Object.fromEntries(images.map((img) => [img.alt, img.naturalWidth + 'x' + img.naturalHeight]));
      })()`),
    'the pictures loaded or failed',
    LONG,
  );
}

test('pictures written as paths display from the document tree only, and saving keeps their paths byte for byte', async () => {
  const home = freshHome();
  const notes = join(home, 'notes');
  mkdirSync(join(notes, 'img'), { recursive: true });
  writeFileSync(join(notes, 'pic.png'), PNG);
  writeFileSync(join(notes, 'img', 'my pic.png'), PNG);
  writeFileSync(join(home, 'outside.png'), PNG);
  symlinkSync(join(home, 'outside.png'), join(notes, 'escape.png'));
  writeFileSync(join(notes, 'text.png'), '# a Markdown file named like a picture\n');
  const doc = join(notes, 'doc.md');
  const original = [
    '# Pictures',
    '',
    '![relative](pic.png)',
    '',
    '![dot](./img/my%20pic.png)',
    '',
    `![absolute](${join(notes, 'pic.png')})`,
    '',
    '![parent](../outside.png)',
    '',
    '![symlink](escape.png)',
    '',
    '![text](text.png)',
    '',
    '![self](doc.md)',
    '',
    'End.',
    '',
  ].join('\n');
  writeFileSync(doc, original);
  const app = await Tessel.launch(desktop(), { home, args: [doc] });
  try {
    const [window] = await app.waitForWindows(1, LONG);
    const [page] = await app.pages(1);
    await shown(page);
    // Pictures asked for before the host knew the window's file load again once it does.
    await expect.poll(() => pictureSizes(page), { timeout: LONG }).toEqual({
      relative: '2x3',
      dot: '2x3',
      absolute: '2x3',
      parent: '0x0',
      symlink: '0x0',
      text: '0x0',
      self: '0x0',
    });
    // The page still holds the paths as written; only what the img loads differs.
    expect(await page.evaluate<string>(`document.querySelector('.wysiwyg-editor img:not(.ProseMirror-separator)').src`)).toMatch(
      /^tessel-picture:\/\/document\/pic\.png(\?v=\d+)?$/,
    );

    await app.key(window.id, 'ctrl+End');
    await app.type(window.id, '!');
    await waitForTitle(app, window.id, '\u2022 doc.md');
    await app.key(window.id, 'ctrl+s');
    await waitForTitle(app, window.id, 'doc.md');
    expect(readFileSync(doc, 'utf8')).toBe(original.replace('End.', 'End.!'));
    page.close();
  } finally {
    await app.stop();
  }
}, 180_000);

/** Pastes a PNG file into the editor as the clipboard would hand it over. */
async function pastePicture(page: PageSession, name: string): Promise<void> {
  await page.evaluate(`(() => {
    const bytes = Uint8Array.from(atob(${JSON.stringify(PNG.toString('base64'))}), (c) => c.charCodeAt(0));
    const data = new DataTransfer();
    data.items.add(new File([bytes], ${JSON.stringify(name)}, { type: 'image/png' }));
    document.querySelector('.wysiwyg-editor').dispatchEvent(
      new ClipboardEvent('paste', { clipboardData: data, bubbles: true, cancelable: true }));
  })()`);
}

test('a picture pasted into a saved document lands in images/ with a relative link; a new document moves it there on its first save', async () => {
  const home = freshHome();
  const saved = join(home, 'saved.md');
  writeFileSync(saved, 'Shot:\n');
  const fresh = join(home, 'later', 'fresh.md');
  mkdirSync(join(home, 'later'));
  const app = await Tessel.launch(desktop(), { home, args: [saved, fresh] });
  try {
    const windows = await app.waitForWindows(2, LONG);
    const pages = await app.pages(2);
    for (const page of pages) await shown(page);
    const byTitle = async (name: string) => {
      for (const [i, window] of windows.entries()) if ((await windowTitle(app, window.id)) === name) return { window, page: pages[i] };
      throw new Error(`no window titled ${name}`);
    };
    await waitFor(async () => (await windowTitle(app, windows[1].id)) !== 'Untitled', 'both titles', LONG);

    // A picture of that name is there already: the pasted one gets a name of its own.
    mkdirSync(join(home, 'images'));
    writeFileSync(join(home, 'images', 'Screen-shot.png'), 'theirs');
    const first = await byTitle('saved.md');
    await app.key(first.window.id, 'ctrl+End');
    // The paste is sent by script and can overtake the key on its way to the page.
    await waitFor(() => first.page.evaluate<boolean>(`(() => {
      const { state } = document.querySelector('.wysiwyg-editor').editor;
      return state.selection.empty && state.selection.head === state.doc.content.size - 1;
    })()`), 'the caret at the end', LONG);
    await pastePicture(first.page, 'Screen shot.png');
    await waitForTitle(app, first.window.id, '\u2022 saved.md');
    await waitFor(() => existsSync(join(home, 'images', 'Screen-shot-2.png')), 'the stored picture', LONG);
    expect(readdirSync(join(home, 'images')).sort()).toEqual(['Screen-shot-2.png', 'Screen-shot.png']);
    expect(readFileSync(join(home, 'images', 'Screen-shot-2.png'))).toEqual(PNG);
    expect(readFileSync(join(home, 'images', 'Screen-shot.png'), 'utf8')).toBe('theirs');
    await expect.poll(() => pictureSizes(first.page), { timeout: LONG }).toEqual({ '': '2x3' });
    await app.key(first.window.id, 'ctrl+s');
    await waitForTitle(app, first.window.id, 'saved.md');
    const text = readFileSync(saved, 'utf8');
    // Pictures sit in the line: pasted at the end of the paragraph, it follows its text.
    expect(text.startsWith('Shot:')).toBe(true);
    expect(text).toMatch(/!\[[^\]]*\]\(images\/Screen-shot-2\.png\)/);
    expect(text).not.toContain('data:');

    // Not on disk yet: the picture stays in the document until the first save writes both.
    const second = await byTitle('fresh.md');
    await pastePicture(second.page, 'p.png');
    await waitForTitle(app, second.window.id, '\u2022 fresh.md');
    await waitFor(
      () => second.page.evaluate<boolean>(`document.querySelector('.wysiwyg-editor img:not(.ProseMirror-separator)')?.src.startsWith('data:image/png') ?? false`),
      'a data-URL picture',
      LONG,
    );
    expect(existsSync(join(home, 'later', 'images'))).toBe(false);
    await app.key(second.window.id, 'ctrl+s');
    await waitForTitle(app, second.window.id, 'fresh.md');
    // Kept as a data URL until now, it still goes under the name it was pasted with.
    expect(readFileSync(join(home, 'later', 'images', 'p.png'))).toEqual(PNG);
    expect(readFileSync(fresh, 'utf8')).toMatch(/!\[[^\]]*\]\(images\/p\.png\)/);
    for (const page of pages) page.close();
  } finally {
    await app.stop();
  }
}, 180_000);

// The same 2x3 picture in the other formats an image program puts on the clipboard. WebP is one
// the engine cannot paste by itself.
const FORMATS = [
  { type: 'image/png', bytes: PNG },
  { type: 'image/jpeg', bytes: Buffer.from('/9j/4AAQSkZJRgABAQAAAQABAAD/2wBDAAMCAgMCAgMDAwMEAwMEBQgFBQQEBQoHBwYIDAoMDAsKCwsNDhIQDQ4RDgsLEBYQERMUFRUVDA8XGBYUGBIUFRT/wAALCAADAAIBAREA/8QAFAABAAAAAAAAAAAAAAAAAAAACP/EABQQAQAAAAAAAAAAAAAAAAAAAAD/2gAIAQEAAD8AYD//2Q==', 'base64') },
  { type: 'image/gif', bytes: Buffer.from('R0lGODlhAgADAPAAAMjIyAAAACH5BAAAAAAALAAAAAACAAMAAAIChF8AOw==', 'base64') },
  { type: 'image/webp', bytes: Buffer.from('UklGRiQAAABXRUJQVlA4IBgAAAAwAQCdASoCAAMAAgA0JaQAA3AA/vRmAAA=', 'base64') },
];

/**
 * Puts picture data on the display's clipboard as a screenshot tool does: bytes of one image
 * type and no file name. Answers once the clipboard offers it; the returned function takes it off.
 */
async function onClipboard(app: Tessel, bytes: Buffer, type: string): Promise<() => Promise<void>> {
  const env = { ...process.env, ...app.desktop.env };
  const owner = spawn('xclip', ['-quiet', '-selection', 'clipboard', '-t', type, '-i'], { env, stdio: ['pipe', 'ignore', 'ignore'] });
  owner.stdin!.end(bytes);
  const gone = new Promise((resolve) => owner.once('exit', resolve));
  await waitFor(async () => {
    const { stdout } = await run('xclip', ['-o', '-selection', 'clipboard', '-t', 'TARGETS'], { env }).catch(() => ({ stdout: '' }));
    return stdout.split('\n').includes(type);
  }, `${type} on the clipboard`);
  return async () => {
    owner.kill();
    await gone;
  };
}

const PASTED = /^pasted-\d{4}-\d{2}-\d{2}-\d{6}(-\d+)?\.(png|jpg|gif|webp)$/;

/** The natural size of each picture in the editor, in document order, once all have loaded. */
async function shownSizes(page: PageSession, count: number): Promise<string[]> {
  return waitFor(
    () =>
      page.evaluate<string[] | false>(`(() => {
        const images = [...document.querySelectorAll('.wysiwyg-editor img:not(.ProseMirror-separator)')];
        images.forEach((img) => { img.loading = 'eager'; });
        if (images.length !== ${count} || images.some((img) => !img.complete)) return false;
        return images.map((img) => img.naturalWidth + 'x' + img.naturalHeight);
      })()`),
    `${count} pictures loaded`,
    LONG,
  );
}

test('picture data from the real clipboard, with no file name, becomes a file in images/ named from the time; a new document takes it there on its first save', async () => {
  const home = freshHome();
  const saved = join(home, 'saved.md');
  writeFileSync(saved, 'Shot:\n');
  const fresh = join(home, 'later', 'fresh.md');
  mkdirSync(join(home, 'later'));
  const app = await Tessel.launch(desktop(), { home, args: [saved, fresh] });
  try {
    const windows = await app.waitForWindows(2, LONG);
    const pages = await app.pages(2);
    for (const page of pages) await shown(page);
    await waitFor(async () => (await windowTitle(app, windows[1].id)) !== 'Untitled', 'both titles', LONG);
    const [first, second] = (await windowTitle(app, windows[0].id)) === 'saved.md'
      ? [{ window: windows[0], page: pages[0] }, { window: windows[1], page: pages[1] }]
      : [{ window: windows[1], page: pages[1] }, { window: windows[0], page: pages[0] }];

    // A saved document: each picture is written beside it as it is pasted, under a name from the time.
    const images = join(home, 'images');
    await app.key(first.window.id, 'ctrl+End');
    for (const [i, { type, bytes }] of FORMATS.entries()) {
      const release = await onClipboard(app, bytes, type);
      await app.key(first.window.id, 'ctrl+v');
      await waitFor(() => existsSync(images) && readdirSync(images).length === i + 1, `the pasted ${type} stored`, LONG);
      await release();
    }
    const stored = readdirSync(images);
    expect(stored.every((name) => PASTED.test(name)), stored.join(', ')).toBe(true);
    for (const name of stored) expect(readFileSync(join(images, name)).length).toBeGreaterThan(0);
    expect(await shownSizes(first.page, FORMATS.length)).toEqual(FORMATS.map(() => '2x3'));
    await app.key(first.window.id, 'ctrl+s');
    await waitForTitle(app, first.window.id, 'saved.md');
    const text = readFileSync(saved, 'utf8');
    expect(text.startsWith('Shot:')).toBe(true);
    const linked = [...text.matchAll(/!\[[^\]]*\]\(([^)]*)\)/g)].map((m) => m[1]);
    expect(linked.sort()).toEqual(stored.map((name) => `images/${name}`).sort());
    expect(text).not.toMatch(/blob:|data:/);

    // A document with no file yet: its first save takes the picture into images/ beside the
    // file it creates. (Ctrl+S can still overtake a Ctrl+V the page has not taken yet.)
    const release = await onClipboard(app, PNG, 'image/png');
    await app.focus(second.window.id);
    await run('xdotool', ['key', '--clearmodifiers', 'ctrl+v'], { env: { ...process.env, ...app.desktop.env } });
    await waitFor(() => second.page.evaluate<boolean>(`!!document.querySelector('.wysiwyg-editor img:not(.ProseMirror-separator)')`), 'the pasted picture shown', LONG);
    await run('xdotool', ['key', '--clearmodifiers', 'ctrl+s'], { env: { ...process.env, ...app.desktop.env } });
    await waitForTitle(app, second.window.id, 'fresh.md');
    await release();
    await waitFor(() => existsSync(fresh), 'the new file', LONG);
    const freshImages = readdirSync(join(home, 'later', 'images'));
    expect(freshImages).toHaveLength(1);
    expect(freshImages[0]).toMatch(PASTED);
    expect(readFileSync(fresh, 'utf8')).toMatch(new RegExp(`^!\\[[^\\]]*\\]\\(images/${freshImages[0].replace('.', '\\.')}\\)\\n?$`));

    // Reopened, both show their pictures from the files.
    for (const page of pages) page.close();
  } finally {
    await app.stop();
  }
  const again = await Tessel.launch(desktop(), { home, args: [saved, fresh] });
  try {
    await again.waitForWindows(2, LONG);
    const pages = await again.pages(2);
    for (const page of pages) await shown(page);
    const sizes = await Promise.all(pages.map((page) => page.evaluate<number>(`document.querySelectorAll('.wysiwyg-editor img:not(.ProseMirror-separator)').length`)));
    expect([...sizes].sort()).toEqual([1, FORMATS.length]);
    for (const [i, page] of pages.entries()) expect(await shownSizes(page, sizes[i])).toEqual(Array(sizes[i]).fill('2x3'));
    for (const page of pages) page.close();
  } finally {
    await again.stop();
  }
}, 240_000);
