// The writer's tools in the real app: find through the native menu's keys, the light or
// dark appearance through the View menu's actions.
import { execFile, spawn } from 'node:child_process';
import { existsSync, mkdirSync, readFileSync, statSync, writeFileSync } from 'node:fs';
import { promisify } from 'node:util';
import { join } from 'node:path';
import { tmpdir } from 'node:os';
import { chromium } from 'playwright-core';
import { expect, test } from 'vitest';
import { freshHome, Tessel, waitFor } from './harness/app';
import { LONG, shown, useDesktop } from './harness/document-window';
import { pageOffset } from './harness/pointer';

const desktop = useDesktop();

/** What the window shows under each range of highlight `name`: its box's pixels, by colour. */
interface Paint {
  matchYellow: number;
  currentOrange: number;
  pixels: number;
}

async function paintUnder(windowId: string, offset: { x: number; y: number }, box: Box, shot: string): Promise<Paint> {
  const env = { env: { ...process.env, ...desktop().env } };
  const crop = `${Math.round(box.width)}x${Math.round(box.height)}+${Math.round(offset.x + box.x)}+${Math.round(offset.y + box.y)}`;
  const { stdout } = await promisify(execFile)('convert', [shot, '-crop', crop, '+repage', 'txt:-'], env);
  const paint: Paint = { matchYellow: 0, currentOrange: 0, pixels: 0 };
  // --find-match and --find-current over the white paper, text pixels aside.
  for (const [, r, g, b] of stdout.matchAll(/\((\d+),(\d+),(\d+)/g)) {
    paint.pixels += 1;
    const [red, green, blue] = [Number(r), Number(g), Number(b)];
    if (red > 240 && green > 220 && blue < 200) paint.matchYellow += 1;
    if (red > 240 && green > 150 && green < 215 && blue < 175) paint.currentOrange += 1;
  }
  return paint;
}

test('Ctrl+F opens the find bar; typing a word shows the match count and paints the matches; F3 moves on; Escape closes', async () => {
  const home = freshHome();
  const file = join(home, 'notes.md');
  writeFileSync(file, '# Notes\n\nThe **ca**t sat. A cat, a Cat and a category.\n');
  const app = await Tessel.launch(desktop(), { home, args: [file] });
  try {
    const [window] = await app.waitForWindows(1, LONG);
    const [page] = await app.pages(1);
    await shown(page);
    await waitFor(() => page.evaluate<boolean>('!document.querySelector(".notification")'), 'the toast to go', LONG);
    const offset = await pageOffset(app, window.id, page);
    await app.focus(window.id);
    await app.key(window.id, 'ctrl+f');
    await waitFor(() => page.evaluate<boolean>(`document.activeElement?.classList.contains('find-input') === true`), 'the find field focused', LONG);
    await app.type(window.id, 'cat');
    const count = () => page.evaluate<string | null>(`document.querySelector('.find-count')?.textContent ?? null`);
    await waitFor(async () => (await count()) === '1 of 4', 'the count "1 of 4"', LONG);
    await app.key(window.id, 'F3');
    await waitFor(async () => (await count()) === '2 of 4', 'the count "2 of 4"', LONG);
    // The matches are in WebKit's highlight registry, the current one apart from the others.
    const sizes = () => page.evaluate<string>(`['find-match', 'find-current'].map((name) => CSS.highlights.get(name)?.size ?? 'none').join(' ')`);
    await waitFor(async () => (await sizes()) === '3 1', 'three matches and the current one highlighted', LONG);
    // The boxes of the current match and of the one after it, in page coordinates.
    const boxes = await page.evaluate<Box[]>(`['find-current', 'find-match'].map((name) => {
      const painted = [...CSS.highlights.get(name)][name === 'find-match' ? 1 : 0];
      const range = document.createRange();
      range.setStart(painted.startContainer, painted.startOffset);
      range.setEnd(painted.endContainer, painted.endOffset);
      const r = range.getBoundingClientRect();
      return { x: r.x, y: r.y, width: r.width, height: r.height };
    })`);
    const shot = join(tmpdir(), `tessel-find-${process.pid}.png`);
    const look = async () => {
      await promisify(execFile)('import', ['-window', window.id, shot], { env: { ...process.env, ...desktop().env } });
      return Promise.all(boxes.map((box) => paintUnder(window.id, offset, box, shot)));
    };
    // WebKit paints them: the current match orange, the other yellow, each over most of its box.
    let current: Paint | undefined;
    let other: Paint | undefined;
    await waitFor(async () => {
      [current, other] = await look();
      return current.currentOrange > current.pixels / 3 && other.matchYellow > other.pixels / 3;
    }, 'the matches painted', LONG);
    expect(current!.matchYellow).toBeLessThan(current!.pixels / 10);
    await app.key(window.id, 'Escape');
    await waitFor(() => page.evaluate<boolean>(`document.querySelector('.find-bar') === null`), 'the bar closed', LONG);
    await waitFor(async () => (await sizes()) === '0 0', 'the highlights gone', LONG);
    [current, other] = await look();
    // The current match stays selected for the writer; the other is plain text again.
    expect(other.matchYellow + other.currentOrange).toBe(0);
  } finally {
    await app.stop();
  }
});

/** The View menu's marked appearance: the state of the action its three items share. */
async function markedAppearance(): Promise<string> {
  const { stdout } = await promisify(execFile)(
    'gdbus',
    ['call', '--session', '--dest', 'com.tessel.app', '--object-path', '/com/tessel/app', '--method', 'org.gtk.Actions.Describe', 'appearance'],
    { env: { ...process.env, ...desktop().env } },
  );
  return /\[<'(\w+)'>\]/.exec(stdout)?.[1] ?? stdout;
}

/** Picks an appearance the way the menu's marked items do: a new state for their action. */
async function markAppearance(name: string): Promise<void> {
  await promisify(execFile)(
    'gdbus',
    ['call', '--session', '--dest', 'com.tessel.app', '--object-path', '/com/tessel/app', '--method', 'org.gtk.Actions.SetState', 'appearance', `<'${name}'>`, '{}'],
    { env: { ...process.env, ...desktop().env } },
  );
}

/** Runs a menu item the way the menu does: the application's action, here over D-Bus. */
async function activate(action: string): Promise<void> {
  await promisify(execFile)(
    'gdbus',
    ['call', '--session', '--dest', 'com.tessel.app', '--object-path', '/com/tessel/app', '--method', 'org.gtk.Actions.Activate', action, '[]', '{}'],
    { env: { ...process.env, ...desktop().env } },
  );
}

test('the stored dark choice darkens the page at launch; the View menu switches it live and remembers it', async () => {
  const home = freshHome();
  const settings = join(home, '.config', 'com.tessel.app', 'settings.ini');
  mkdirSync(join(home, '.config', 'com.tessel.app'), { recursive: true });
  writeFileSync(settings, 'appearance=dark\n');
  const app = await Tessel.launch(desktop(), { home });
  try {
    const [page] = await app.pages(1);
    await shown(page);
    const look = () =>
      page.evaluate<string>(
        `getComputedStyle(document.documentElement).getPropertyValue('--bg').trim() + ' ' + getComputedStyle(document.body).backgroundColor`,
      );
    expect(await look()).toBe('#18181b rgb(24, 24, 27)');
    expect(await markedAppearance()).toBe('dark');
    await activate('cmd-appearanceLight');
    await waitFor(async () => (await look()) === '#f4f4f5 rgb(244, 244, 245)', 'the light background', LONG);
    expect(readFileSync(settings, 'utf8')).toBe('appearance=light\n');
    expect(await markedAppearance()).toBe('light');
    // The menu's marked items choose through the same action.
    await markAppearance('dark');
    await waitFor(async () => (await look()) === '#18181b rgb(24, 24, 27)', 'the dark background from the marked item', LONG);
    expect(await markedAppearance()).toBe('dark');
    await markAppearance('light');
    await waitFor(async () => (await look()) === '#f4f4f5 rgb(244, 244, 245)', 'the light background from the marked item', LONG);
    await activate('cmd-appearanceDark');
    await waitFor(async () => (await look()) === '#18181b rgb(24, 24, 27)', 'the dark background again', LONG);
    // With no desktop preference to follow (no portal on this bus), "System" is light.
    await activate('cmd-appearanceSystem');
    await waitFor(async () => (await look()) === '#f4f4f5 rgb(244, 244, 245)', 'the light background of the system choice', LONG);
    expect(readFileSync(settings, 'utf8')).toBe('appearance=system\n');
  } finally {
    await app.stop();
  }
});

test("with no settings portal, \"System\" follows GNOME's color-scheme setting, live", async () => {
  const home = freshHome();
  const folder = join(home, '.config', 'glib-2.0', 'settings');
  mkdirSync(folder, { recursive: true });
  const keyfile = join(folder, 'keyfile');
  const scheme = (value: string) => writeFileSync(keyfile, `[org/gnome/desktop/interface]\ncolor-scheme='${value}'\n`);
  scheme('prefer-dark');
  // The settings in a plain file, as dconf would keep them, so the test can change them.
  const app = await Tessel.launch(desktop(), { home, env: { GSETTINGS_BACKEND: 'keyfile' } });
  try {
    const [page] = await app.pages(1);
    await shown(page);
    const background = () => page.evaluate<string>(`getComputedStyle(document.body).backgroundColor`);
    await waitFor(async () => (await background()) === 'rgb(24, 24, 27)', 'the dark page', LONG);
    scheme('default');
    await waitFor(async () => (await background()) === 'rgb(244, 244, 245)', 'the light page', LONG);
  } finally {
    await app.stop();
  }
});

interface Box {
  x: number;
  y: number;
  width: number;
  height: number;
}

/** The red pixels of the window in a band just below `box` (page coordinates). */
async function redPixelsBelow(windowId: string, offset: { x: number; y: number }, box: Box, shot: string): Promise<number> {
  const env = { env: { ...process.env, ...desktop().env } };
  const crop = `${Math.round(box.width)}x6+${Math.round(offset.x + box.x)}+${Math.round(offset.y + box.y + box.height - 2)}`;
  const { stdout } = await promisify(execFile)('convert', [shot, '-crop', crop, '+repage', 'txt:-'], env);
  let red = 0;
  // The marker's dots are drawn smoothed, on a grey code block as pale as (246, 203, 203).
  for (const [, r, g, b] of stdout.matchAll(/\((\d+),(\d+),(\d+)/g)) if (Number(r) > Number(g) + 30 && Number(r) > Number(b) + 30) red += 1;
  return red;
}

test("a misspelt word typed in prose gets WebKit's spelling marker; the same word in a code block does not", async () => {
  const home = freshHome();
  const file = join(home, 'spelling.md');
  writeFileSync(file, 'Prose:\n\n```\ncode:\n```\n');
  const app = await Tessel.launch(desktop(), { home, args: [file] });
  try {
    const [window] = await app.waitForWindows(1, LONG);
    const [page] = await app.pages(1);
    await shown(page);
    await waitFor(() => page.evaluate<boolean>('!document.querySelector(".notification")'), 'the toast to go', LONG);
    const offset = await pageOffset(app, window.id, page);
    const caretAfter = (selector: string) =>
      page.evaluate<boolean>(`(() => {
        const editor = document.querySelector('.wysiwyg-editor').editor;
        const element = document.querySelector(${JSON.stringify(selector)});
        const pos = editor.view.posAtDOM(element, element.childNodes.length);
        editor.chain().focus().setTextSelection(pos).run();
        return true;
      })()`);
    const typedInto = (selector: string) =>
      waitFor(
        () => page.evaluate<boolean>(`document.querySelector(${JSON.stringify(selector)}).textContent.includes('wrongg mispelt')`),
        `the words typed into ${selector}`,
        LONG,
      );
    // The code block first: the checker takes the words in the order they were typed, so the
    // prose word's marker, once it shows, proves the code block's words had their pass.
    await caretAfter('.wysiwyg-editor pre code');
    await app.type(window.id, ' wrongg mispelt ');
    await typedInto('.wysiwyg-editor pre');
    await caretAfter('.wysiwyg-editor p');
    await app.type(window.id, ' wrongg mispelt ');
    await typedInto('.wysiwyg-editor p');
    // The word's box, in page coordinates, in the prose and in the code block.
    const boxOf = (selector: string) =>
      page.evaluate<Box>(`(() => {
        const element = document.querySelector(${JSON.stringify(selector)});
        const walker = document.createTreeWalker(element, NodeFilter.SHOW_TEXT);
        for (let node = walker.nextNode(); node; node = walker.nextNode()) {
          const at = node.data.indexOf('wrongg');
          if (at < 0) continue;
          const range = document.createRange();
          range.setStart(node, at);
          range.setEnd(node, at + 6);
          const r = range.getBoundingClientRect();
          return { x: r.x, y: r.y, width: r.width, height: r.height };
        }
        return null;
      })()`);
    const prose = await boxOf('.wysiwyg-editor p');
    const code = await boxOf('.wysiwyg-editor pre');
    expect(prose.width).toBeGreaterThan(0);
    expect(code.width).toBeGreaterThan(0);
    const shot = join(tmpdir(), `tessel-spelling-${process.pid}.png`);
    // The checker works after typing, on its own schedule: look until the marker shows.
    await waitFor(async () => {
      await promisify(execFile)('import', ['-window', window.id, shot], { env: { ...process.env, ...desktop().env } });
      return (await redPixelsBelow(window.id, offset, prose, shot)) > 0;
    }, 'the spelling marker under the prose word', LONG);
    // The same picture: the code block's words, typed before, were checked by now and got none.
    expect(await redPixelsBelow(window.id, offset, code, shot)).toBe(0);
  } finally {
    await app.stop();
  }
});

/** The one window that is not `known`: a dialog. */
async function dialogBeside(app: Tessel, known: string): Promise<string> {
  const windows = await app.waitForWindows(2, LONG);
  return windows.find((w) => w.id !== known)!.id;
}

/** Runs an export menu item and answers its save dialog with `path`. */
async function exportTo(app: Tessel, windowId: string, action: string, path: string): Promise<void> {
  await app.focus(windowId);
  await activate(action);
  const dialog = await dialogBeside(app, windowId);
  await app.key(dialog, 'ctrl+a');
  await app.type(dialog, path);
  await app.key(dialog, 'Return');
  await waitFor(() => existsSync(path) && statSync(path).size > 0, `${path} written`, LONG);
}

const EXPORTED = '# Field notes\n\nThe **heron** waited by the *reeds*.\n\n```\nlet depth = 3;\n```\n\n| Bird | Count |\n| --- | --- |\n| Heron | 2 |\n';

test('Export as HTML writes a standalone page that a browser shows with the document text and styles', async () => {
  const home = freshHome();
  const file = join(home, 'field.md');
  writeFileSync(file, EXPORTED);
  const app = await Tessel.launch(desktop(), { home, args: [file] });
  try {
    const [window] = await app.waitForWindows(1, LONG);
    const [page] = await app.pages(1);
    await shown(page);
    // The code grammars come as a script of their own, loaded once a code block wants colours.
    await waitFor(() => page.evaluate<boolean>(`document.querySelector('.ProseMirror pre [class^="hljs-"]') !== null`),
      'the code block coloured', LONG);
    const target = join(home, 'field.html');
    await exportTo(app, window.id, 'cmd-exportHtml', target);
    const html = readFileSync(target, 'utf8');
    expect(html).not.toMatch(/<script|<link/);
    const browser = await chromium.launch({ executablePath: '/usr/bin/chromium', args: ['--headless', '--no-sandbox', '--disable-gpu'] });
    try {
      const view = await browser.newPage();
      await view.goto(`file://${target}`);
      expect(await view.title()).toBe('field');
      const text = await view.locator('body').innerText();
      for (const words of ['Field notes', 'The heron waited by the reeds.', 'let depth = 3;', 'Heron']) expect(text).toContain(words);
      // The editor's own look came along: the heading's weight and the code block's background.
      expect(await view.locator('h1').evaluate((h) => getComputedStyle(h).fontWeight)).toBe('700');
      expect(await view.locator('pre').evaluate((p) => getComputedStyle(p).backgroundColor)).toBe('rgb(244, 244, 245)');
    } finally {
      await browser.close();
    }
  } finally {
    await app.stop();
  }
});

test('Export as PDF prints the document alone to a PDF file', async () => {
  const home = freshHome();
  const file = join(home, 'field.md');
  writeFileSync(file, EXPORTED);
  const app = await Tessel.launch(desktop(), { home, args: [file] });
  try {
    const [window] = await app.waitForWindows(1, LONG);
    const [page] = await app.pages(1);
    await shown(page);
    const target = join(home, 'field.pdf');
    await exportTo(app, window.id, 'cmd-exportPdf', target);
    await waitFor(async () => {
      try {
        const { stdout } = await promisify(execFile)('pdftotext', ['-layout', target, '-']);
        return stdout.includes('let depth = 3;') ? stdout : undefined;
      } catch {
        return undefined; // still being written
      }
    }, 'the PDF text', LONG);
    const { stdout } = await promisify(execFile)('pdftotext', [target, '-']);
    for (const words of ['Field notes', 'The heron waited by the reeds.', 'Heron']) expect(stdout).toContain(words);
    // No title bar, toolbar or counts on paper.
    for (const chrome of ['field.md', 'Paragraph', 'Aa', 'min read']) expect(stdout).not.toContain(chrome);
  } finally {
    await app.stop();
  }
});

test('Export as PDF of a long document holds the blocks the window has not drawn', async () => {
  const home = freshHome();
  const file = join(home, 'long.md');
  const blocks = Array.from({ length: 1600 }, (_, i) => `Paragraph number ${i + 1} of the long notes.`);
  writeFileSync(file, `${blocks.join('\n\n')}\n\nThe very last line.\n`);
  const app = await Tessel.launch(desktop(), { home, args: [file] });
  try {
    const [window] = await app.waitForWindows(1, LONG);
    const [page] = await app.pages(1);
    await shown(page);
    // Only the blocks near the view are in the page.
    await waitFor(() => page.evaluate<boolean>(`document.querySelectorAll('.drawn-placeholder').length > 1000`), 'the far blocks left undrawn', LONG);
    const target = join(home, 'long.pdf');
    await exportTo(app, window.id, 'cmd-exportPdf', target);
    const text = await waitFor(async () => {
      try {
        const { stdout } = await promisify(execFile)('pdftotext', [target, '-']);
        return stdout.includes('The very last line.') ? stdout : undefined;
      } catch {
        return undefined; // still being written
      }
    }, 'the last line in the PDF', LONG);
    for (const n of [1, 800, 1600]) expect(text).toContain(`Paragraph number ${n} of the long notes.`);
    // Back on screen, the window draws near the view again.
    await waitFor(() => page.evaluate<boolean>(`document.querySelectorAll('.drawn-placeholder').length > 1000`), 'the far blocks undrawn again', LONG);
  } finally {
    await app.stop();
  }
});

test("Show in Folder asks the desktop's file manager, then the folder's default program, then says why not", async () => {
  const home = freshHome();
  const file = join(home, 'shown notes.md');
  writeFileSync(file, 'text\n');
  // The bus has no file manager here: watch the request go out.
  const monitor = spawn('dbus-monitor', ['--session', "interface='org.freedesktop.FileManager1'"], {
    env: { ...process.env, ...desktop().env },
    stdio: ['ignore', 'pipe', 'ignore'],
  });
  let seen = '';
  monitor.stdout.on('data', (chunk) => (seen += chunk.toString()));
  const app = await Tessel.launch(desktop(), { home, args: [file] });
  try {
    const [window] = await app.waitForWindows(1, LONG);
    const [page] = await app.pages(1);
    await shown(page);
    await app.focus(window.id);
    await activate('cmd-showInFolder');
    await waitFor(() => seen.includes('member=ShowItems'), 'the ShowItems call', LONG);
    expect(seen).toContain(`string "file://${home.split('/').map(encodeURIComponent).join('/')}/shown%20notes.md"`);
    // No file manager answers and nothing here opens folders: the window says so.
    const dialog = await waitFor(async () => (await app.windows()).find((w) => w.id !== window.id), 'the message', LONG);
    expect(dialog.title).toBe('Tessel');
    expect(app.stderr).toContain('could not open the folder');
    await app.key(dialog.id, 'Return');
    await waitFor(async () => (await app.windows()).length === 1, 'the message closed', LONG);
  } finally {
    monitor.kill();
    await app.stop();
  }
});
