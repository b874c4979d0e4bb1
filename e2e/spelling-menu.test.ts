// WebKit's spelling menu in the real app, with a real right click: Learn keeps a word in the
// user's enchant dictionary, Ignore drops its marker for the rest of the session. And what the
// checker takes for a word beside footnote marks, links, wiki links and code.
import { execFile } from 'node:child_process';
import { existsSync, readdirSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { tmpdir } from 'node:os';
import { promisify } from 'node:util';
import { expect, test } from 'vitest';
import { freshHome, Tessel, waitFor } from './harness/app';
import { LONG, shown, useDesktop } from './harness/document-window';
import type { PageSession } from './harness/inspector';
import { pageOffset } from './harness/pointer';

const desktop = useDesktop();
const run = promisify(execFile);

interface Box {
  x: number;
  y: number;
  width: number;
  height: number;
}

/** The box of `word` in the editor's text, in page coordinates. */
function boxOf(page: PageSession, word: string): Promise<Box> {
  return page.evaluate<Box>(`(() => {
    const walker = document.createTreeWalker(document.querySelector('.wysiwyg-editor'), NodeFilter.SHOW_TEXT);
    for (let node = walker.nextNode(); node; node = walker.nextNode()) {
      const at = node.data.indexOf(${JSON.stringify(word)});
      if (at < 0) continue;
      const range = document.createRange();
      range.setStart(node, at);
      range.setEnd(node, at + ${word.length});
      const r = range.getBoundingClientRect();
      return { x: r.x, y: r.y, width: r.width, height: r.height };
    }
    return null;
  })()`);
}

/** The red pixels of the window in a band just below `box`: WebKit's spelling marker. */
async function markerUnder(windowId: string, offset: { x: number; y: number }, box: Box): Promise<number> {
  const env = { env: { ...process.env, ...desktop().env } };
  const shot = join(tmpdir(), `tessel-spelling-menu-${process.pid}.png`);
  await run('import', ['-window', windowId, shot], env);
  const crop = `${Math.round(box.width)}x6+${Math.round(offset.x + box.x)}+${Math.round(offset.y + box.y + box.height - 2)}`;
  const { stdout } = await run('convert', [shot, '-crop', crop, '+repage', 'txt:-'], env);
  let red = 0;
  for (const [, r, g, b] of stdout.matchAll(/\((\d+),(\d+),(\d+)/g)) if (Number(r) > Number(g) + 30 && Number(r) > Number(b) + 30) red += 1;
  return red;
}

/** The words in the home's enchant personal dictionaries. */
function learnedWords(home: string): string[] {
  const folder = join(home, '.config', 'enchant');
  if (!existsSync(folder)) return [];
  return readdirSync(folder)
    .filter((name) => name.endsWith('.dic'))
    .flatMap((name) => readFileSync(join(folder, name), 'utf8').split('\n'))
    .map((line) => line.trim())
    .filter(Boolean);
}

test('a right click on a marked word offers Learn and Ignore, and each takes the marker away; a word before a footnote mark is not marked', async () => {
  const home = freshHome();
  const file = join(home, 'words.md');
  writeFileSync(file, 'It was one.[^long]\n\n[^long]: A note.\n');
  const app = await Tessel.launch(desktop(), { home, args: [file] });
  try {
    const [window] = await app.waitForWindows(1, LONG);
    const [page] = await app.pages(1);
    await shown(page);
    await waitFor(() => page.evaluate<boolean>('!document.querySelector(".notification")'), 'the toast to go', LONG);
    const offset = await pageOffset(app, window.id, page);
    const xdotool = (...args: string[]) => run('xdotool', args, { env: { ...process.env, ...desktop().env } });
    // The checker marks each word as the space after it is typed: the first space checks the
    // word before the footnote mark.
    await page.evaluate(`(() => {
      const editor = document.querySelector('.wysiwyg-editor').editor;
      const paragraph = document.querySelector('.wysiwyg-editor p');
      editor.chain().focus().setTextSelection(editor.view.posAtDOM(paragraph, paragraph.childNodes.length)).run();
      return true;
    })()`);
    await app.type(window.id, ' zwoggle frabnitz ');
    await waitFor(async () => (await page.evaluate<string>(`document.querySelector('.wysiwyg-editor p').textContent`)).endsWith('frabnitz ') || undefined, 'the words typed', LONG);
    const words = { learned: await boxOf(page, 'zwoggle'), ignored: await boxOf(page, 'frabnitz') };
    for (const box of Object.values(words))
      await waitFor(async () => (await markerUnder(window.id, offset, box)) > 0, 'the spelling markers', LONG);
    // A footnote mark's label does not join the word before it.
    expect(await markerUnder(window.id, offset, await boxOf(page, 'one.'))).toBe(0);

    // Right click in the middle of the word, then the menu item's mnemonic ("_Learn Spelling",
    // "Ignore _Spelling").
    // The menu is a window of its own while it is open; its mnemonic is pressed only then, so that
    // on a busy machine the letter never lands in the document instead.
    const shownWindows = async () =>
      (await xdotool('search', '--onlyvisible', '--name', '').then((r) => r.stdout, () => '')).split('\n').filter(Boolean);
    const chooseUntil = async (box: Box, mnemonic: string, outcome: () => Promise<boolean>, what: string) => {
      for (let attempt = 1; ; attempt += 1) {
        await app.focus(window.id);
        await xdotool('mousemove', '--window', window.id, String(Math.round(offset.x + box.x + box.width / 2)), String(Math.round(offset.y + box.y + box.height / 2)));
        const before = new Set(await shownWindows());
        await xdotool('click', '3');
        const menuOpened = async () => (await shownWindows()).some((id) => !before.has(id));
        const opened = await waitFor(async () => (await menuOpened()) || undefined, 'the context menu', 20_000).then(() => true, () => false);
        if (opened) {
          await xdotool('key', mnemonic);
          await waitFor(async () => (await outcome()) || undefined, what, LONG);
          return;
        }
        if (attempt >= 3) throw new Error(`the context menu never opened for ${what}`);
      }
    };

    await chooseUntil(words.learned, 'l', async () => learnedWords(home).includes('zwoggle'), 'zwoggle in the personal dictionary');
    await waitFor(async () => (await markerUnder(window.id, offset, words.learned)) === 0 || undefined, 'the learned word unmarked', LONG);

    await chooseUntil(words.ignored, 's', async () => (await markerUnder(window.id, offset, words.ignored)) === 0, 'the ignored word unmarked');
    // Ignored for the session only: never written down.
    expect(learnedWords(home)).not.toContain('frabnitz');
    // The text itself is untouched.
    expect(await page.evaluate<string>(`document.querySelector('.wysiwyg-editor p').textContent`)).toBe('It was one. zwoggle frabnitz ');
  } finally {
    await app.stop();
  }
  // Each step waits on the checker and the menu, which take their time on a busy machine.
}, 300_000);

test('punctuation beside a footnote mark, an address, a wiki link or code joins no word; prose in a named link is still checked', async () => {
  const home = freshHome();
  const file = join(home, 'beside.md');
  writeFileSync(file, 'Sent one.[^n] see https://x.test/zwoggle. and [[Frabnitz]], a `quxxo`. a [wuggle](https://x.test), done.\n\n[^n]: A note.\n');
  const app = await Tessel.launch(desktop(), { home, args: [file] });
  try {
    const [window] = await app.waitForWindows(1, LONG);
    const [page] = await app.pages(1);
    await shown(page);
    await waitFor(() => page.evaluate<boolean>('!document.querySelector(".notification")'), 'the toast to go', LONG);
    const offset = await pageOffset(app, window.id, page);
    await page.evaluate(`(() => {
      const editor = document.querySelector('.wysiwyg-editor').editor;
      const paragraph = document.querySelector('.wysiwyg-editor p');
      editor.chain().focus().setTextSelection(editor.view.posAtDOM(paragraph, paragraph.childNodes.length)).run();
      return true;
    })()`);
    // Typing sets the checker going on the paragraph; both marked words show it has looked.
    await app.type(window.id, ' blorpt ');
    await waitFor(async () => (await page.evaluate<string>(`document.querySelector('.wysiwyg-editor p').textContent`)).endsWith('blorpt ') || undefined, 'the word typed', LONG);
    for (const word of ['blorpt', 'wuggle']) {
      const box = await boxOf(page, word);
      await waitFor(async () => (await markerUnder(window.id, offset, box)) > 0, `the marker under ${word}`, LONG);
    }
    for (const word of ['one.', 'zwoggle', 'x.test', 'Frabnitz', 'quxxo'])
      expect(await markerUnder(window.id, offset, await boxOf(page, word)), word).toBe(0);
  } finally {
    await app.stop();
  }
}, 180_000);
