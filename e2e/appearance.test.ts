// The finished look in the real app: WebKitGTK under Xvfb, with no network, the page's own
// web fonts and only the system fonts the Makefile installs (ui/testing/fonts.conf). The
// computed styles that carry the layout are read from the real page; window screenshots are
// compared with the reference images in e2e/reference/ within a small tolerance.
import { execFile } from 'node:child_process';
import { copyFileSync, existsSync, mkdirSync, writeFileSync } from 'node:fs';
import { createServer, type Server } from 'node:http';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { promisify } from 'node:util';
import { afterAll, beforeAll, describe, expect, test } from 'vitest';
import { everyNodeMarkdown } from '../ui/testing/every-node';
import { freshHome, Tessel, waitFor, type WindowInfo } from './harness/app';
import { PINNED_RENDERING } from './harness/desktop-processes.mjs';
import { startDesktop, type Desktop } from './harness/display';
import type { PageSession } from './harness/inspector';

const run = promisify(execFile);
const REFERENCE_DIR = join(__dirname, 'reference');

let desktop: Desktop;
let embedServer: Server;
let everyNodeFile: string;

beforeAll(async () => {
  desktop = await startDesktop();
  // The embed's page, served locally: the same picture at every run.
  embedServer = createServer((_, response) => {
    response.writeHead(200, { 'content-type': 'text/html' });
    response.end('<body style="margin:0;background:#dde8f0;font:14px sans-serif">embedded page</body>');
  });
  await new Promise<void>((resolve) => embedServer.listen(0, '127.0.0.1', resolve));
  const port = (embedServer.address() as { port: number }).port;
  const folder = join(freshHome(), 'notes');
  mkdirSync(folder);
  everyNodeFile = join(folder, 'every-node.md');
  writeFileSync(everyNodeFile, everyNodeMarkdown(`http://127.0.0.1:${port}/video`));
});

afterAll(async () => {
  embedServer?.close();
  await desktop?.stop();
});

/** Runs `body` with one window of a fresh app, its page loaded with its document. */
async function withWindow(
  args: string[],
  body: (page: PageSession, window: WindowInfo, app: Tessel) => Promise<void>,
  env: Record<string, string> = {},
  home = freshHome(),
) {
  const app = await Tessel.launch(desktop, { home, args, env });
  try {
    const [window] = await app.waitForWindows(1);
    const [page] = await app.pages(1);
    await waitFor(() => page.evaluate<boolean>('!!document.querySelector(".wysiwyg-editor h1")'), 'the document');
    try {
      await body(page, window, app);
    } finally {
      page.close();
    }
  } finally {
    await app.stop();
  }
}

/** Hides the blinking caret and waits until nothing moves. */
function steady(page: PageSession) {
  return page.evaluate(`(async () => {
    const style = document.createElement('style');
    style.textContent = '* { caret-color: transparent !important; }';
    document.head.append(style);
    await Promise.all(document.getAnimations().map((a) => a.finished));
    await new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve)));
    return true;
  })()`);
}

/** Waits until the opening toast is gone. */
async function noToast(page: PageSession) {
  await waitFor(() => page.evaluate<boolean>('!document.querySelector(".notification")'), 'the toast to go', 10_000);
}

/** How far the editor area is scrolled, and where the paper's top edge is within it. */
function paperTop(page: PageSession) {
  return page.evaluate<[number, number]>(`(() => {
    const area = document.querySelector('.editor-container');
    return [area.scrollTop, Math.round(document.querySelector('.paper').getBoundingClientRect().top - area.getBoundingClientRect().top)];
  })()`);
}

const TOLERANCE = 0.002;

// Padded table cells, line breaks as <br> inside a paragraph and on a line of their own, and
// enough text to run past the bottom of the window.
const LOOKS = [
  '# Looks',
  '',
  '| Bird | Count | Seen |',
  '| --- | --- | --- |',
  '| Heron | 2 | By the reeds |',
  '| Kingfisher | 1 | On the branch |',
  '',
  'First line<br>second line of the same paragraph.',
  '',
  '<br><br>',
  '',
  ...Array.from({ length: 14 }, (_, i) => `Paragraph ${i + 1} runs long enough to fill the width of the sheet and wrap onto a second line below it.\n`),
].join('\n');

/** Grabs the window into a PNG file and answers its path. */
async function grab(window: WindowInfo, name: string): Promise<string> {
  const actual = join(tmpdir(), `actual-${name}`);
  await run('import', ['-window', window.id, actual], { env: { ...process.env, ...desktop.env } });
  return actual;
}

/** The fraction of pixels of two images that differ by more than 16%. */
async function difference(actual: string, reference: string, pixels: number): Promise<number> {
  // compare prints the number of differing pixels on stderr; it exits 1 when any differ.
  const differing = await run('compare', ['-metric', 'AE', '-fuzz', '16%', actual, reference, 'null:']).then(
    ({ stderr }) => stderr,
    (error: { code?: number; stderr?: string }) => {
      if (error.code !== 1) throw new Error(`compare failed for ${actual}: ${error.stderr}`);
      return error.stderr ?? '';
    },
  );
  return Number(differing.trim().split(/\s/)[0]) / pixels;
}

/**
 * Grabs the window and compares it with the reference `name` (at most 0.2% of the
 * pixels may differ by more than 16%). TESSEL_UPDATE_REFERENCE=1 writes the reference.
 */
async function expectWindowMatches(window: WindowInfo, name: string) {
  const reference = join(REFERENCE_DIR, name);
  const actual = await grab(window, name);
  if (process.env.TESSEL_UPDATE_REFERENCE === '1') {
    mkdirSync(REFERENCE_DIR, { recursive: true });
    copyFileSync(actual, reference);
    return;
  }
  if (!existsSync(reference)) throw new Error(`no reference image ${reference} (TESSEL_UPDATE_REFERENCE=1 writes it)`);
  const fraction = await difference(actual, reference, window.width * window.height);
  expect(fraction, `${name}: ${(fraction * 100).toFixed(2)}% of the pixels differ; screenshot kept at ${actual}`).toBeLessThanOrEqual(TOLERANCE);
}

describe('computed styles in the real web view', () => {
  test('tokens and the layout measurements, at the smallest window and a wider one', async () => {
    await withWindow([everyNodeFile], async (page, window) => {
      const measure = () =>
        page.evaluate<Record<string, unknown>>(`(() => {
          const style = (selector) => getComputedStyle(document.querySelector(selector));
          const box = (selector) => document.querySelector(selector).getBoundingClientRect();
          const root = getComputedStyle(document.documentElement);
          const area = document.querySelector('.editor-container');
          const editor = document.querySelector('.wysiwyg-editor');
          return {
            tokens: ['--bg', '--accent', '--text', '--radius', '--font-sans'].map((t) => root.getPropertyValue(t).trim()),
            titlebar: [style('.titlebar').height, style('.titlebar').paddingLeft, style('.titlebar').paddingRight, box('.titlebar-title-btn').left],
            area: [style('.editor-container').paddingTop, Math.abs(parseFloat(style('.editor-container').paddingBottom) - innerHeight * 0.6) < 0.5,
                   area.scrollWidth <= area.clientWidth],
            paper: [box('.paper').width, Math.round(box('.paper').left - area.getBoundingClientRect().left), style('.paper').minHeight],
            areaWidth: area.clientWidth,
            editor: [style('.wysiwyg-editor').paddingTop, style('.wysiwyg-editor').paddingLeft, style('.wysiwyg-editor').fontSize,
                     editor.clientWidth - 128],
            bodyFont: style('body').fontFamily,
          };
        })()`);
      const fixed = {
        tokens: ['#f4f4f5', '#2563eb', '#3f3f46', '6px', '"Inter", -apple-system, BlinkMacSystemFont, "Segoe UI", system-ui, sans-serif'],
        titlebar: ['48px', '82px', '12px', 82],
        bodyFont: expect.stringMatching(/^"?Inter"?, -apple-system/),
      };

      // The smallest window: the scroll bar takes its room and the sheet narrows to fit; no sideways scrolling.
      const small = await measure();
      const sheet = Math.min(720, (small.areaWidth as number) - 40);
      expect(small).toEqual({
        ...fixed,
        area: ['13px', true, true],
        paper: [sheet, 20, '1018px'],
        areaWidth: expect.any(Number),
        editor: ['64px', '64px', '17px', sheet - 2 - 128],
      });

      // A wider window: the 720 px sheet, centred, with its 590 px text column.
      await run('xdotool', ['windowsize', window.id, '1000', String(window.height)], { env: { ...process.env, ...desktop.env } });
      await waitFor(() => page.evaluate<boolean>('innerWidth === 1000'), 'the wider window');
      const wide = await measure();
      expect(wide).toEqual({
        ...fixed,
        area: ['13px', true, true],
        paper: [720, Math.round(((wide.areaWidth as number) - 720) / 2), '1018px'],
        areaWidth: expect.any(Number),
        editor: ['64px', '64px', '17px', 590],
      });
    });
  });

  test('the toast sits 24 px from the bottom and right edges of the window', async () => {
    // A copy: the save writes it, and the other tests show the original.
    const copy = join(freshHome(), 'every-node.md');
    copyFileSync(everyNodeFile, copy);
    await withWindow([copy], async (page) => {
      await noToast(page);
      // An edit, then a save through the menu's event, as the host sends it (an unchanged
      // document is not written, and says nothing).
      await page.evaluate(`(() => {
        document.querySelector('.wysiwyg-editor').focus();
        getSelection().collapse(document.querySelector('.wysiwyg-editor h1').firstChild, 7);
        return document.execCommand('insertText', false, '!');
      })()`);
      await page.evaluate(`(document.dispatchEvent(new CustomEvent('tessel-event', { detail: JSON.stringify({ event: 'menu-command', payload: 'save' }) })), true)`);
      await waitFor(() => page.evaluate<boolean>('!!document.querySelector(".notification")'), 'the toast');
      await steady(page);
      const gaps = await page.evaluate(`(() => {
        const r = document.querySelector('.notification').getBoundingClientRect();
        return [Math.round(innerWidth - r.right), Math.round(innerHeight - r.bottom)];
      })()`);
      expect(gaps).toEqual([24, 24]);
    });
  });
});

describe('fonts in the real web view', () => {
  test('the design fonts come with the page and nothing is fetched from outside', async () => {
    await withWindow([], async (page) => {
      const seen = await page.evaluate<{ hosts: string[]; faces: string[] }>(`(async () => {
        await document.fonts.ready;
        return {
          hosts: [...new Set(performance.getEntriesByType('resource').map((entry) => new URL(entry.name).hostname))],
          faces: [...document.fonts].filter((face) => face.status === 'loaded').map((face) => face.family.replace(/"/g, '') + ' ' + face.weight),
        };
      })()`);
      expect(seen.hosts).toEqual(['127.0.0.1']);
      expect(seen.faces).toEqual(expect.arrayContaining(['Inter 400', 'Inter 600', 'Lora 500']));
    });
  });
});

// The screenshots are compared pixel by pixel with reference images, so these windows are drawn
// with a pinned renderer: GTK's cairo renderer and WebKit painting without compositing give the
// same pixels on every machine, where the default renderer and compositing follow the GPU and its
// driver. Every other test runs the app as users get it.
describe('window screenshots', () => {
  const withPinnedWindow = (args: string[], body: (page: PageSession, window: WindowInfo, app: Tessel) => Promise<void>, home?: string) =>
    withWindow(args, body, PINNED_RENDERING, home);

  test('the welcome document as the first window shows it: from the top edge of the paper', async () => {
    await withPinnedWindow([], async (page, window) => {
      await noToast(page);
      await steady(page);
      // Nothing here scrolls: the window opens at the top of its document.
      expect(await paperTop(page)).toEqual([0, 13]);
      await expectWindowMatches(window, 'app-welcome.png');

      // A slip of 1.7 px in a heading's margin is more than the tolerance lets through.
      await page.evaluate(`(() => {
        const slip = document.createElement('style');
        slip.textContent = '.wysiwyg-editor h2 { margin-top: 1.3em }';
        document.head.append(slip);
        return true;
      })()`);
      await steady(page);
      const slipped = await grab(window, 'slipped-app-welcome.png');
      expect(await difference(slipped, join(REFERENCE_DIR, 'app-welcome.png'), window.width * window.height)).toBeGreaterThan(TOLERANCE);
    });
  });

  test('a document with every node type, from top to end', async () => {
    await withPinnedWindow([everyNodeFile], async (page, window) => {
      await noToast(page);
      await steady(page);
      expect(await paperTop(page)).toEqual([0, 13]);
      const height = await page.evaluate<number>('document.querySelector(".editor-container").clientHeight');
      const total = await page.evaluate<number>('document.querySelector(".editor-container").scrollHeight');
      // The sheet in window-high slices: the top, the middle and the end of the document.
      for (const [index, top] of [0, height - 100, 2 * (height - 100)].entries()) {
        if (top > total) break;
        await page.evaluate(`(document.querySelector(".editor-container").scrollTop = ${top}, true)`);
        await steady(page);
        await expectWindowMatches(window, `app-every-node-${index + 1}.png`);
      }
    });
  });

  // A table's padded cells, line breaks written as <br>, and text running down to the counts,
  // which sit in a strip of their own below it, in either appearance.
  test.each(['light', 'dark'])('table cells, <br> breaks and the counts strip, %s', async (appearance) => {
    const home = freshHome();
    mkdirSync(join(home, '.config', 'com.tessel.app'), { recursive: true });
    writeFileSync(join(home, '.config', 'com.tessel.app', 'settings.ini'), `appearance=${appearance}\n`);
    const file = join(home, 'looks.md');
    writeFileSync(file, LOOKS);
    await withPinnedWindow(
      [file],
      async (page, window) => {
        await noToast(page);
        await steady(page);
        const seen = await page.evaluate<{ background: string; breaks: number; code: number; cell: string[]; overlap: number; textBelow: boolean }>(`(() => {
          const editor = document.querySelector('.wysiwyg-editor');
          const area = document.querySelector('.editor-container').getBoundingClientRect();
          const strip = document.querySelector('.status-counts').getBoundingClientRect();
          const cell = getComputedStyle(editor.querySelector('td'));
          const last = [...editor.querySelectorAll('p')].pop().getBoundingClientRect();
          return {
            background: getComputedStyle(document.body).backgroundColor,
            breaks: editor.querySelectorAll('p br:not(.ProseMirror-trailingBreak), .html-block br').length,
            code: [...editor.querySelectorAll('code, .html-block')].filter((e) => e.textContent.includes('<br')).length,
            cell: [cell.paddingTop, cell.paddingLeft],
            overlap: Math.max(0, area.bottom - strip.top),
            textBelow: last.bottom > strip.top,
          };
        })()`);
        expect(seen).toEqual({
          background: appearance === 'dark' ? 'rgb(24, 24, 27)' : 'rgb(244, 244, 245)',
          breaks: 3,
          code: 0,
          cell: [expect.stringMatching(/^[1-9]/), expect.stringMatching(/^[1-9]/)],
          overlap: 0,
          textBelow: true,
        });
        await expectWindowMatches(window, `app-looks-${appearance}.png`);
      },
      home,
    );
  });

  // The question asked before saving over a file another program changed: its heading whole,
  // a body that says what Replace does, buttons named by their action.
  test('the question before replacing a file changed on disk', async () => {
    const home = freshHome();
    const file = join(home, 'notes.md');
    writeFileSync(file, '# Notes\n');
    await withPinnedWindow(
      [file],
      async (page, window, app) => {
        await noToast(page);
        await page.evaluate(`(() => {
          document.querySelector('.wysiwyg-editor').focus();
          getSelection().collapse(document.querySelector('.wysiwyg-editor h1').firstChild, 5);
          return document.execCommand('insertText', false, '!');
        })()`);
        writeFileSync(file, '# Outside\n');
        await waitFor(() => page.evaluate<boolean>(`!!document.querySelector('.disk-bar')`), 'the disk bar');
        await app.key(window.id, 'ctrl+s');
        const dialog = await waitFor(async () => (await app.windows()).find((w) => w.id !== window.id), 'the question');
        // Its window is mapped before GTK has drawn it. A key shows the focus ring on Cancel,
        // the answer Return gives, whether or not the keys that opened it left it showing.
        await new Promise((resolve) => setTimeout(resolve, 1500));
        await app.key(dialog.id, 'Tab');
        await app.key(dialog.id, 'shift+Tab');
        await new Promise((resolve) => setTimeout(resolve, 500));
        await expectWindowMatches(dialog, 'app-replace-question.png');
        await app.key(dialog.id, 'Escape');
      },
      home,
    );
  });

  // Each pop-up opened by its control (a DOM click, or a selection the editor follows):
  // steps of a script and the condition that shows it took effect.
  const click = (selector: string) => `document.querySelector(${JSON.stringify(selector)}).click()`;
  const has = (selector: string) => `!!document.querySelector(${JSON.stringify(selector)})`;
  const clickItem = (label: string) =>
    `[...document.querySelectorAll('.menu-item')].find((item) => item.textContent.includes(${JSON.stringify(label)})).click()`;
  const selectIn = (selector: string) => `(() => {
    document.querySelector('.wysiwyg-editor').focus();
    getSelection().collapse(document.querySelector(${JSON.stringify(selector)}).firstChild, 1);
  })()`;
  const inHeading = [selectIn('.wysiwyg-editor h1'), `document.querySelector('.toolbar-block-label').textContent !== 'Paragraph'`];
  const POPUPS: [string, string[][]][] = [
    ['block-menu', [inHeading, [click('.toolbar-block-btn'), has('.menu-popup')]]],
    ['aa-popup', [[click('.toolbar-aa-btn'), has('.aa-popup')]]],
    ['lists-menu', [[click('.toolbar-lists-btn'), has('.menu-popup')]]],
    ['attach-menu', [[click('.toolbar-attach-btn'), has('.menu-popup')]]],
    ['embed-input', [[click('.toolbar-attach-btn'), has('.menu-popup')], [clickItem('Video / embed'), has('.link-input-popup')]]],
    ['link-input', [inHeading, [click('.toolbar-attach-btn'), has('.menu-popup')], [clickItem('Link'), has('.link-input-popup')]]],
    [
      'table-menu',
      [
        [selectIn('.wysiwyg-editor td p'), has('.toolbar-table-btn.toolbar-btn--active')],
        [click('.toolbar-table-btn'), has('.menu-popup')],
      ],
    ],
    ['link-menu', [[click('.wysiwyg-editor a.editor-link'), has('.link-menu')]]],
    ['rename-popup', [[click('.titlebar-title-btn'), has('.rename-popup')]]],
  ];

  test.each(POPUPS)('%s open', async (name, steps) => {
    await withPinnedWindow([everyNodeFile], async (page, window) => {
      await noToast(page);
      for (const [script, done] of steps) {
        await page.evaluate(`(${script}, true)`);
        await waitFor(() => page.evaluate<boolean>(done), `${name}: ${done}`);
      }
      await steady(page);
      await expectWindowMatches(window, `app-${name}.png`);
    });
  });
});
