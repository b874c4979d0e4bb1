// File ▸ Export as HTML from the whole session page, then the exported file opened on its own
// in chromium from disk: what it shows, and every request it makes, recorded by a loopback
// beacon and by the browser itself.
import { mkdtemp, rm, writeFile } from 'node:fs/promises';
import { createServer, type Server } from 'node:http';
import type { AddressInfo } from 'node:net';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { pathToFileURL } from 'node:url';
import type { Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, test } from 'vitest';
import { useSessionPages } from '../testing/session-browser';

const { openSession } = useSessionPages();

let beacon: Server;
let beaconBase = '';
const beaconHits: string[] = [];
let folder = '';

beforeAll(async () => {
  beacon = createServer((request, response) => {
    beaconHits.push(request.url ?? '');
    response.writeHead(200, { 'content-type': 'image/png' });
    response.end();
  });
  await new Promise<void>((resolve) => beacon.listen(0, '127.0.0.1', resolve));
  beaconBase = `http://127.0.0.1:${(beacon.address() as AddressInfo).port}`;
  folder = await mkdtemp(join(tmpdir(), 'tessel-export-'));
});

afterAll(async () => {
  await new Promise((resolve) => beacon?.close(resolve));
  if (folder) await rm(folder, { recursive: true, force: true });
});

// Runs of text whose width shows which face drew them: each weight and style the notes use.
const TEXT_RUNS = ['h1', 'p:has(> strong)', 'p strong', 'p em', 'p code', '.alert-title'];

/** The width of the first text of each run in `page`, to a tenth of a pixel. */
function runWidths(page: Page): Promise<number[]> {
  return page.evaluate(async (selectors) => {
    await document.fonts.ready;
    return selectors.map((selector) => {
      const range = document.createRange();
      range.selectNodeContents(document.querySelector(`.wysiwyg-editor ${selector}`)!.firstChild!);
      return Math.round(range.getBoundingClientRect().width * 10) / 10;
    });
  }, TEXT_RUNS);
}

/**
 * Exports `markdown` (the file /docs/notes.md), in the toolbar's `font` if given, and answers
 * the written page with the widths of the text runs in the editor that exported it.
 */
async function exportOf(markdown: string, font?: string): Promise<{ html: string; widths: number[] }> {
  const session = await openSession({
    init: { kind: 'file', path: '/docs/notes.md' },
    files: { '/docs/notes.md': markdown },
    dialogs: ['/docs/notes.html'],
  });
  try {
    if (font) {
      await session.page.locator('button[title="Text formatting"], button[aria-label="Text formatting"]').first().click();
      await session.page.locator('.aa-popup select.toolbar-select--font').selectOption({ label: font });
      await session.page.keyboard.press('Escape');
    }
    expect(await session.page.evaluate(() => window.host.emit('menu-command', 'exportHtml'))).toBe(true);
    await session.page.waitForFunction(() => '/docs/notes.html' in window.host.files, undefined, { timeout: 30_000 });
    const exported = await session.page.evaluate(() => window.host.files['/docs/notes.html']);
    expect(await session.page.evaluate(() => window.host.callsOf('dialog.save')[0]?.defaultPath)).toBe('notes.html');
    return { html: exported, widths: markdown === NOTES ? await runWidths(session.page) : [] };
  } finally {
    await session.close();
  }
}

/**
 * Opens an exported page from disk in its own context and records every request it tries;
 * `offline` refuses them all, as a browser without network would.
 */
async function openExport(page: Page, html: string, name: string, offline: boolean): Promise<{ shown: Page; requests: string[]; close(): Promise<void> }> {
  const file = join(folder, name);
  await writeFile(file, html);
  const browser = page.context().browser()!;
  const context = await browser.newContext({ viewport: { width: 900, height: 900 } });
  const requests: string[] = [];
  context.on('request', (request) => {
    if (!request.url().startsWith('file:')) requests.push(request.url());
  });
  if (offline) await context.route(/^(?!file:)/, (route) => route.abort());
  const shown = await context.newPage();
  await shown.goto(pathToFileURL(file).href, { waitUntil: 'load' });
  await shown.evaluate(() => document.fonts.ready.then(() => undefined));
  return { shown, requests, close: () => context.close() };
}

const NOTES = [
  '---',
  'author: Ann Example',
  'draft: true',
  '---',
  '',
  '# Notes',
  '',
  'It was one.[^long] And two.[^b] Again.[^long]',
  '',
  'Some **bold words**, *italic words* and `inline code`.',
  '',
  '> [!NOTE]',
  '> Keep still.',
  '',
  '```js',
  'const answer = 42; // the answer',
  '```',
  '',
  '[^long]: The long one.',
  '',
  '[^b]: The second.',
  '',
].join('\n');

describe('exported HTML', () => {
  test('looks like the page, offline: numbered linked footnotes, coloured code, front matter as meta, the fonts inside', async () => {
    const { page, close: closeSession } = await openSession();
    const { html, widths } = await exportOf(NOTES, 'Serif (Lora)');
    // The fonts are inside as data; the front matter is not shown.
    expect(html.match(/url\((?!"data:)[^)]*\)/g) ?? []).toEqual([]);
    expect(/language-front-matter|draft: true/.test(html)).toBe(false);
    const { shown, requests, close } = await openExport(page, html, 'notes.html', true);
    try {
      const seen = await shown.evaluate(() => {
        const refs = Array.from(document.querySelectorAll('sup.footnote-ref'));
        const defs = Array.from(document.querySelectorAll('.footnote-definition'));
        const keyword = document.querySelector('pre code .hljs-keyword');
        const code = document.querySelector('pre code')!;
        const paper = document.querySelector('.paper')!;
        const family = getComputedStyle(paper).fontFamily.split(',')[0].trim().replace(/^["']|["']$/g, '');
        return {
          title: document.title,
          author: document.querySelector('meta[name="author"]')?.getAttribute('content'),
          refs: refs.map((r) => ({ text: r.textContent, href: r.querySelector('a')?.getAttribute('href'), id: r.id })),
          defs: defs.map((d) => ({
            id: d.id,
            number: getComputedStyle(d, '::before').content,
            back: d.querySelector('a.footnote-backref')?.getAttribute('href'),
          })),
          keywordColour: keyword && getComputedStyle(keyword).color,
          codeColour: getComputedStyle(code).color,
          family,
          familyLoaded: Array.from(document.fonts).some((face) => face.family.replace(/["']/g, '') === family && face.status === 'loaded'),
          scripts: document.scripts.length,
          alert: [document.querySelector('blockquote')!.className, document.querySelector('blockquote .alert-title')?.textContent],
        };
      });
      expect(seen.title).toBe('notes');
      expect(seen.author).toBe('Ann Example');
      expect(seen.refs).toEqual([
        { text: '1', href: '#fn-1', id: 'fnref-1' },
        { text: '2', href: '#fn-2', id: 'fnref-2' },
        { text: '1', href: '#fn-1', id: '' },
      ]);
      expect(seen.defs).toEqual([
        { id: 'fn-1', number: '"1."', back: '#fnref-1' },
        { id: 'fn-2', number: '"2."', back: '#fnref-2' },
      ]);
      expect(seen.keywordColour).not.toBeNull();
      expect(seen.keywordColour).not.toBe(seen.codeColour);
      expect(seen.family).toBe('Lora');
      expect(seen.familyLoaded).toBe(true);
      expect(seen.scripts).toBe(0);
      expect(seen.alert).toEqual(['alert alert-note', 'Note']);
      // Every weight and style is drawn by the face the editor used: the same widths.
      expect(await runWidths(shown)).toEqual(widths);
      expect(requests).toEqual([]);
    } finally {
      await close();
      await closeSession();
    }
  });

  test('a font file that cannot be read leaves no address behind: its face keeps what could be read, or goes', async () => {
    const { page, close } = await openSession();
    try {
      const styles = await page.evaluate(async () => {
        // The page's own module, from its server (written so the test runner leaves the import alone).
        const load = new Function('path', 'return import(path)') as (path: string) => Promise<typeof import('./export-fonts')>;
        const { exportStyles } = await load('/session/export-fonts.ts');
        const style = document.createElement('style');
        style.textContent = `
          @font-face { font-family: 'Probe'; font-weight: 400; src: url('/fonts/gone.woff2') format('woff2'), url('/fonts/probe.woff2') format('woff2'); unicode-range: U+0000-00FF; }
          @font-face { font-family: 'Probe'; font-weight: 700; src: url('/fonts/gone-bold.woff2') format('woff2'); }
          @font-face { font-family: 'Probe'; font-weight: 400; src: url('/fonts/probe-greek.woff2') format('woff2'); unicode-range: U+0370-03FF; }
          @font-face { font-family: 'Unused'; src: url('/fonts/unused.woff2') format('woff2'); }
          .probe { font-family: 'Probe', Georgia, serif; }`;
        document.head.append(style);
        const read: string[] = [];
        const result = await exportStyles([style.sheet!], {
          families: new Set(['probe', 'georgia', 'serif']),
          text: 'Plain text',
          load: async (address) => {
            read.push(new URL(address).pathname);
            if (address.includes('gone')) throw new Error('not found');
            return new Blob(['font'], { type: 'font/woff2' });
          },
        });
        style.remove();
        return { faces: result.split('\n').filter((rule) => rule.startsWith('@font-face')), all: result, read: read.sort() };
      });
      // The regular face keeps the file it could read; the bold one, with none, falls back to the
      // system fonts its family names; Greek is not in the text and the unused family is left out.
      expect(styles.faces).toHaveLength(1);
      expect(styles.faces[0]).toMatch(/^@font-face \{ font-family: .?Probe.?; font-weight: 400; src: url\("data:font\/woff2;base64,[^"]+"\) format\("woff2"\); unicode-range: /);
      expect(styles.all).not.toMatch(/url\((?!"data:)/);
      expect(styles.all).toContain('.probe');
      expect(styles.read).toEqual(['/fonts/gone-bold.woff2', '/fonts/gone.woff2', '/fonts/probe.woff2']);
    } finally {
      await close();
    }
  });

  test('carries no script: hostile frames, handlers and addresses reach nothing but a picture the document names', async () => {
    const { page, close: closeSession } = await openSession();
    const hit = (name: string) => `${beaconBase}/${name}`;
    const hostile = [
      '# Hostile',
      '',
      `<iframe src="data:text/html,<script>fetch('${hit('data-frame')}')</script>"></iframe>`,
      '',
      `<iframe src="javascript:fetch('${hit('js-frame')}')"></iframe>`,
      '',
      `<iframe srcdoc="<script>fetch('${hit('srcdoc')}')</script>" src="${hit('framed-page')}"></iframe>`,
      '',
      `<script>fetch('${hit('script')}')</script>`,
      '',
      `<img src="missing.png" onerror="fetch('${hit('onerror')}')">`,
      '',
      `<details open ontoggle="fetch('${hit('toggle')}')"><summary>s</summary>x</details>`,
      '',
      `<svg><script>fetch('${hit('svg')}')</script></svg>`,
      '',
      `<object data="${hit('object')}"></object><embed src="${hit('embed')}">`,
      '',
      `<meta http-equiv="refresh" content="0;url=${hit('refresh')}">`,
      '',
      `<p style="background: url(${hit('style')})">styled</p>`,
      '',
      `A [link](javascript:fetch('${hit('link')}')) and <a href="  java\tscript:fetch('${hit('spaced')}')">another</a>.`,
      '',
      `![remote](${hit('named.png')})`,
      '',
    ].join('\n');
    const { html } = await exportOf(hostile);
    const body = html.slice(html.indexOf('<body>'));
    // Markup only: HTML kept as written is shown as its source, which may name anything as text.
    const tags = (body.match(/<[^>]*>/g) ?? []).join('');
    expect(tags.match(/<script|javascript:|\son[a-z]+=|srcdoc|data:text\/html/gi) ?? []).toEqual([]);
    expect(body).toContain('&lt;iframe srcdoc=');
    beaconHits.length = 0;
    const { shown, requests, close } = await openExport(page, html, 'hostile.html', false);
    try {
      // Frames of web pages stay, sandboxed; nothing in the page can run.
      const frames = await shown.evaluate(() =>
        Array.from(document.querySelectorAll('iframe'), (f) => ({ src: f.getAttribute('src'), sandbox: f.getAttribute('sandbox') })),
      );
      for (const frame of frames) {
        expect(frame.src).toMatch(/^https?:/);
        expect(frame.sandbox).toBe('allow-scripts allow-same-origin allow-popups allow-popups-to-escape-sandbox');
      }
      const policy = await shown.evaluate(() => document.querySelector('meta[http-equiv="Content-Security-Policy"]')?.getAttribute('content'));
      expect(policy).toContain("script-src 'none'");
      await shown.waitForTimeout(300);
    } finally {
      await close();
      await closeSession();
    }
    // The picture the document names is fetched, which shows the beacon hears the export.
    expect(beaconHits).toContain('/named.png');
    expect(beaconHits.filter((path) => path !== '/named.png' && path !== '/framed-page')).toEqual([]);
    expect(requests.filter((url) => !url.endsWith('/named.png') && !url.endsWith('/framed-page'))).toEqual([]);
  });
});
