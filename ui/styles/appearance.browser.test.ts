// The finished look of the whole page in chromium, over a stand-in host, with no
// network: the page carries its web fonts, and the system stacks resolve to the fonts the
// Makefile installs (the browser sees only those, see ui/testing/fonts.conf).
// Computed styles check the tokens and the measurements that carry the layout;
// screenshots of every state are compared with reference images in e2e/reference/.
import { readFile } from 'node:fs/promises';
import { join } from 'node:path';
import type { Browser, Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, test } from 'vitest';
import { launchChromium, startPageServer, type PageServer } from '../testing/browser';
import { FONTS } from '../toolbar/toolbar-state';
import { differenceOf, expectMatchesReference, REFERENCE_DIR, TOLERANCE } from '../testing/reference-images';

const WINDOW = { width: 760, height: 1020 };

let server: PageServer;
let browser: Browser;
const pageErrors: Error[] = [];
// Requests that would leave the machine, other than the embed the every-node document holds.
const outsideRequests: string[] = [];
// Pages are slow to load on a busy machine: the read-only checks share one per record.
let blank: Page;
let welcome: Page;
let everyNode: Page;

beforeAll(async () => {
  server = await startPageServer();
  browser = await launchChromium();
  blank = await openWindow('blank');
  welcome = await openWindow('welcome');
  everyNode = await openWindow('every-node');
});

afterAll(async () => {
  await browser?.close();
  await server?.close();
  expect(pageErrors).toEqual([]);
});

/** Opens the page for a window whose record is `init`, and waits for its document. */
async function openWindow(init: 'welcome' | 'blank' | 'every-node', viewport = WINDOW, query = ''): Promise<Page> {
  const page = await browser.newPage({ viewport });
  page.on('pageerror', (error) => pageErrors.push(error));
  // No network: only the page's own server answers.
  await page.route(
    (url) => url.hostname !== 'localhost' && url.hostname !== '127.0.0.1',
    (route) => {
      if (route.request().url().startsWith('https://embed.test/')) {
        return route.fulfill({ contentType: 'text/html', body: '<body style="margin:0;background:#dde8f0">embedded page</body>' });
      }
      outsideRequests.push(route.request().url());
      return route.abort('internetdisconnected');
    },
  );
  await page.goto(server.url(`testing/app.html?init=${init}${query}`));
  await page.waitForSelector(init === 'blank' ? '.wysiwyg-editor p.is-editor-empty' : '.wysiwyg-editor h1');
  return page;
}

/** Computed style properties of the first element matching `selector` (and pseudo element). */
function styleOf(page: Page, selector: string, properties: string[], pseudo?: string) {
  return page.evaluate(
    ({ selector, properties, pseudo }) => {
      const element = document.querySelector(selector);
      if (!element) throw new Error(`no ${selector}`);
      const style = getComputedStyle(element, pseudo);
      return Object.fromEntries(properties.map((p) => [p, style.getPropertyValue(p)]));
    },
    { selector, properties, pseudo },
  );
}

function boxOf(page: Page, selector: string) {
  return page.evaluate((selector) => {
    const element = document.querySelector(selector);
    if (!element) throw new Error(`no ${selector}`);
    const { left, top, right, bottom, width, height } = element.getBoundingClientRect();
    return { left, top, right, bottom, width, height };
  }, selector);
}

/** Waits until no animation or transition runs, so a screenshot is steady. */
async function settle(page: Page) {
  await page.evaluate(() => Promise.all(document.getAnimations().map((a) => a.finished)));
}

/** Screenshot of the window without the blinking caret. */
async function windowShot(page: Page): Promise<Buffer> {
  await page.addStyleTag({ content: '* { caret-color: transparent !important; }' });
  await settle(page);
  return page.screenshot();
}

describe('design tokens', () => {
  // Each token, the property it is resolved through, and the value it must resolve to.
  const TOKENS: [string, string, string][] = [
    ['--bg', 'color', '#f4f4f5'],
    ['--bg-surface', 'color', '#ffffff'],
    ['--bg-elevated', 'color', '#ffffff'],
    ['--bg-hover', 'color', '#e4e4e7'],
    ['--border', 'color', '#d4d4d8'],
    ['--border-focus', 'color', '#a1a1aa'],
    ['--text', 'color', '#3f3f46'],
    ['--text-muted', 'color', '#52525b'],
    ['--text-bright', 'color', '#18181b'],
    ['--accent', 'color', '#2563eb'],
    ['--accent-hover', 'color', '#1d4ed8'],
    ['--accent-muted', 'color', 'rgba(37, 99, 235, .1)'],
    ['--danger', 'color', '#c44'],
    ['--success', 'color', '#3a7a3a'],
    ['--editor-bg', 'color', '#f4f4f5'],
    ['--paper-bg', 'color', '#ffffff'],
    ['--paper-shadow', 'box-shadow', '0 1px 8px rgba(0, 0, 0, .06), 0 0 1px rgba(0, 0, 0, .08)'],
    ['--scrollbar-thumb', 'color', '#d4d4d8'],
    ['--scrollbar-track', 'color', 'transparent'],
    ['--shadow', 'box-shadow', '0 2px 8px rgba(0, 0, 0, .08)'],
    ['--radius', 'border-top-left-radius', '6px'],
    ['--radius-sm', 'border-top-left-radius', '4px'],
    ['--font-mono', 'font-family', '"SF Mono", "Fira Code", "Cascadia Code", Menlo, monospace'],
    ['--font-sans', 'font-family', '"Inter", -apple-system, BlinkMacSystemFont, "Segoe UI", system-ui, sans-serif'],
    ['--font-serif', 'font-family', '"Lora", Georgia, "Times New Roman", serif'],
  ];

  test('every token is defined on the root and resolves to its value', async () => {
    const page = blank;
    const wrong = await page.evaluate((tokens) => {
      const probe = document.createElement('div');
      document.body.append(probe);
      const resolved = (property: string, value: string) => {
        probe.style.cssText = '';
        probe.style.setProperty(property, value);
        return getComputedStyle(probe).getPropertyValue(property);
      };
      const root = getComputedStyle(document.documentElement);
      const found = tokens
        .filter(([name, property, value]) => !root.getPropertyValue(name).trim() || resolved(property, `var(${name})`) !== resolved(property, value))
        .map(([name]) => `${name}: ${root.getPropertyValue(name)}`);
      probe.remove();
      return found;
    }, TOKENS);
    expect(wrong).toEqual([]);
  });

  test('the page uses the tokens: body, paper, editor, title bar', async () => {
    const page = blank;
    expect(await styleOf(page, 'body', ['background-color', 'color', 'font-family'])).toEqual({
      'background-color': 'rgb(244, 244, 245)',
      color: 'rgb(63, 63, 70)',
      'font-family': 'Inter, -apple-system, BlinkMacSystemFont, "Segoe UI", system-ui, sans-serif',
    });
    expect(await styleOf(page, '.paper', ['background-color', 'box-shadow', 'border-left', 'border-right'])).toEqual({
      'background-color': 'rgb(255, 255, 255)',
      'box-shadow': 'rgba(0, 0, 0, 0.06) 0px 1px 8px 0px, rgba(0, 0, 0, 0.08) 0px 0px 1px 0px',
      'border-left': '1px solid rgb(212, 212, 216)',
      'border-right': '1px solid rgb(212, 212, 216)',
    });
    expect(await styleOf(page, '.editor-container', ['background-color'])).toEqual({ 'background-color': 'rgb(244, 244, 245)' });
    expect(await styleOf(page, '.titlebar', ['background-color'])).toEqual({ 'background-color': 'rgb(244, 244, 245)' });
  });
});

describe('layout', () => {
  test('title bar, editor area, paper and editor carry their measurements', async () => {
    const page = welcome;
    expect(await styleOf(page, '.titlebar', ['height', 'padding-left', 'padding-right', 'gap', 'display', 'align-items'])).toEqual({
      height: '48px',
      'padding-left': '82px',
      'padding-right': '12px',
      gap: '12px',
      display: 'flex',
      'align-items': 'center',
    });
    // The title button is the first thing after the window controls' strip.
    expect((await boxOf(page, '.titlebar-title-btn')).left).toBe(82);

    expect(await styleOf(page, '.editor-container', ['padding-top', 'padding-left', 'padding-right', 'padding-bottom', 'overflow-y'])).toEqual({
      'padding-top': '13px',
      'padding-left': '20px',
      'padding-right': '20px',
      'padding-bottom': `${WINDOW.height * 0.6}px`,
      'overflow-y': 'auto',
    });

    const container = await boxOf(page, '.editor-container');
    const paper = await boxOf(page, '.paper');
    expect(container.top).toBe(48);
    // A strip along the bottom holds the counts, clear of the document's last visible line.
    expect(container.bottom).toBe(WINDOW.height - 28);
    await page.waitForSelector('.status-counts');
    const counts = await boxOf(page, '.status-counts');
    expect(counts.top).toBeGreaterThanOrEqual(container.bottom);
    expect(counts.bottom).toBeLessThanOrEqual(WINDOW.height);
    expect(paper.width).toBe(720);
    expect(paper.top).toBe(48 + 13);
    // Centred in the area left of the scroll bar.
    const clientWidth = await page.evaluate(() => document.querySelector('.editor-container')!.clientWidth);
    expect(paper.left).toBeCloseTo((clientWidth - 720) / 2, 0);
    expect(paper.height).toBeGreaterThanOrEqual(1018);

    expect(await styleOf(page, '.wysiwyg-editor', ['padding', 'font-size', 'line-height', 'color', 'outline-style'])).toEqual({
      padding: '64px',
      'font-size': '17px',
      'line-height': '20.4px',
      color: 'rgb(63, 63, 70)',
      'outline-style': 'none',
    });
    const column = await page.evaluate(() => {
      const editor = document.querySelector('.wysiwyg-editor')!;
      const style = getComputedStyle(editor);
      return editor.clientWidth - parseFloat(style.paddingLeft) - parseFloat(style.paddingRight);
    });
    expect(column).toBe(590);
  });

  test('a short document still shows the whole paper and its end scrolls up to the middle of the window', async () => {
    const page = blank;
    const paper = await boxOf(page, '.paper');
    expect(paper.height).toBe(1018);
    const { scrollable, lastLine } = await page.evaluate(() => {
      const area = document.querySelector('.editor-container')!;
      area.scrollTop = area.scrollHeight;
      const paperBottom = document.querySelector('.paper')!.getBoundingClientRect().bottom;
      return { scrollable: area.scrollHeight > area.clientHeight, lastLine: paperBottom };
    });
    expect(scrollable).toBe(true);
    // Scrolled to the end, the paper's foot sits about 60% of the window above the bottom.
    expect(lastLine).toBeLessThan(WINDOW.height * 0.5);
  });

  test('the html element, the body and the application fill the window and never scroll', async () => {
    const page = everyNode;
    const regions = await page.evaluate(() =>
      ['html', 'body', '#root', '.app'].map((selector) => {
        const element = document.querySelector(selector)!;
        const style = getComputedStyle(element);
        return [selector, element.getBoundingClientRect().height, style.overflowY, element.scrollTop];
      }),
    );
    expect(regions).toEqual([
      ['html', WINDOW.height, 'hidden', 0],
      ['body', WINDOW.height, 'hidden', 0],
      ['#root', WINDOW.height, 'hidden', 0],
      ['.app', WINDOW.height, 'hidden', 0],
    ]);
  });

  test('the toast sits 24 px from the bottom and right edges', async () => {
    // A page of its own: saving needs an edit (an unchanged document is not written again).
    const page = await openWindow('every-node');
    try {
      await page.locator('.wysiwyg-editor').focus();
      await page.keyboard.press('Control+End');
      await page.keyboard.type('!');
      await page.evaluate(() => window.host.emit('menu-command', 'save'));
      await page.waitForSelector('.notification--success:has-text("Saved")');
      expect(await styleOf(page, '.notification', ['position', 'bottom', 'right', 'z-index', 'font-size', 'font-weight', 'padding'])).toEqual({
        position: 'fixed',
        bottom: '24px',
        right: '24px',
        'z-index': '1000',
        'font-size': '13px',
        'font-weight': '500',
        padding: '10px 20px',
      });
    } finally {
      await page.close();
    }
  });
});

describe('title bar', () => {
  test('a long file name is cut with an ellipsis at 260 px; the button stays within 320 px', async () => {
    const name = `${'a-very-long-document-name-'.repeat(6)}end.md`;
    const page = await openWindow('every-node', WINDOW, `&name=${name}`);
    try {
      await page.waitForFunction(() => document.querySelector('.titlebar-title')!.textContent!.endsWith('.md'));
      const title = await page.evaluate(() => {
        const element = document.querySelector<HTMLElement>('.titlebar-title')!;
        const style = getComputedStyle(element);
        return {
          width: element.getBoundingClientRect().width,
          cut: element.scrollWidth > element.clientWidth,
          overflow: style.textOverflow,
          wrap: style.whiteSpace,
          button: document.querySelector('.titlebar-title-btn')!.getBoundingClientRect().width,
        };
      });
      expect(title).toEqual({ width: 260, cut: true, overflow: 'ellipsis', wrap: 'nowrap', button: expect.any(Number) });
      expect(title.button).toBeLessThanOrEqual(320);
    } finally {
      await page.close();
    }
  });

  test('a window narrower than the toolbar scrolls the toolbar sideways, with no scroll bar, and keeps the title button', async () => {
    const page = blank;
    const measure = () =>
      page.evaluate(() => {
        const toolbar = document.querySelector<HTMLElement>('.toolbar')!;
        return {
          title: document.querySelector('.titlebar-title-btn')!.getBoundingClientRect().width,
          scrolls: toolbar.scrollWidth > toolbar.clientWidth,
          // Headless chromium draws no scroll bars at all, so the style is what can be checked.
          scrollBar: getComputedStyle(toolbar).scrollbarWidth,
          titlebar: document.querySelector('.titlebar')!.getBoundingClientRect().height,
        };
      });
    const wide = await measure();
    await page.setViewportSize({ width: 420, height: WINDOW.height });
    try {
      expect(await measure()).toEqual({ title: wide.title, scrolls: true, scrollBar: 'none', titlebar: 48 });
    } finally {
      await page.setViewportSize(WINDOW);
    }
  });
});

describe('document typography', () => {
  test('headings have their sizes, weights, margins and cases', async () => {
    const page = everyNode;
    const headings = await page.evaluate(() =>
      ['h1', 'h2', 'h3', 'h4', 'h5', 'h6'].map((tag) => {
        const s = getComputedStyle(document.querySelector(`.wysiwyg-editor ${tag}`)!);
        return [tag, s.fontSize, s.fontWeight, s.marginTop, s.marginBottom, s.lineHeight, s.letterSpacing, s.textTransform, s.color];
      }),
    );
    const bright = 'rgb(24, 24, 27)';
    expect(headings).toEqual([
      // h1 is the document's first block: no top margin.
      ['h1', '34px', '700', '0px', '17px', '44.2px', '-0.68px', 'none', bright],
      ['h2', '25.5px', '600', '35.7px', '10.2px', '34.425px', '-0.255px', 'none', bright],
      ['h3', '21.25px', '600', '27.625px', '6.375px', '29.75px', 'normal', 'none', bright],
      ['h4', '18.7px', '600', '22.44px', '5.61px', '27.115px', 'normal', 'none', bright],
      ['h5', '14.45px', '600', '15.895px', '2.89px', '21.675px', '0.4335px', 'uppercase', bright],
      ['h6', '13.6px', '600', '13.6px', '2.72px', '20.4px', '0.544px', 'uppercase', 'rgb(82, 82, 91)'],
    ]);
  });

  test('marks, code, quotes, lists and rules', async () => {
    const page = everyNode;
    const e = '.wysiwyg-editor';
    expect(await styleOf(page, `${e} strong`, ['font-weight', 'color'])).toEqual({ 'font-weight': '600', color: 'rgb(24, 24, 27)' });
    expect(await styleOf(page, `${e} mark`, ['background-color', 'color', 'padding', 'border-radius'])).toEqual({
      'background-color': 'rgb(255, 229, 123)',
      color: 'rgb(63, 63, 70)',
      padding: '0px 1px',
      'border-radius': '2px',
    });
    expect(await styleOf(page, `${e} a.editor-link`, ['color', 'text-decoration-line', 'border-bottom'])).toEqual({
      color: 'rgb(37, 99, 235)',
      'text-decoration-line': 'none',
      'border-bottom': '1px solid rgba(37, 99, 235, 0.35)',
    });
    expect(await styleOf(page, `${e} a.wikilink`, ['color', 'background-color', 'padding', 'border-radius', 'cursor'])).toEqual({
      color: 'rgb(37, 99, 235)',
      'background-color': 'rgba(37, 99, 235, 0.1)',
      padding: '1px 5px',
      'border-radius': '4px',
      cursor: 'pointer',
    });
    expect(await styleOf(page, `${e} p code`, ['background-color', 'padding', 'font-size', 'font-family'])).toEqual({
      'background-color': 'rgba(0, 0, 0, 0.05)',
      padding: '2px 5px',
      'font-size': '14.96px',
      'font-family': '"SF Mono", "Fira Code", "Cascadia Code", Menlo, monospace',
    });
    expect(await styleOf(page, `${e} pre`, ['background-color', 'border', 'border-radius', 'padding', 'overflow-x', 'font-size', 'line-height'])).toEqual({
      'background-color': 'rgb(244, 244, 245)',
      border: '1px solid rgb(212, 212, 216)',
      'border-radius': '4px',
      padding: '16px 20px',
      'overflow-x': 'auto',
      'font-size': '14.96px',
      'line-height': '23.936px',
    });
    expect(await styleOf(page, `${e} pre code`, ['background-color', 'padding', 'font-size'])).toEqual({
      'background-color': 'rgba(0, 0, 0, 0)',
      padding: '0px',
      'font-size': '14.96px',
    });
    expect(await styleOf(page, `${e} blockquote`, ['border-left', 'padding-left', 'color', 'font-style'])).toEqual({
      'border-left': '3px solid rgb(161, 161, 170)',
      'padding-left': '20px',
      color: 'rgb(82, 82, 91)',
      'font-style': 'italic',
    });
    expect(await styleOf(page, `${e} hr`, ['height', 'background-color', 'border-top-style', 'margin-top'])).toEqual({
      height: '1px',
      'background-color': 'rgb(212, 212, 216)',
      'border-top-style': 'none',
      'margin-top': '42.5px',
    });
    expect(await styleOf(page, `${e} > ul`, ['padding-left', 'margin-top'])).toEqual({ 'padding-left': '24px', 'margin-top': '11.9px' });
  });

  test('lettered lists count with the letter case of their type', async () => {
    const page = everyNode;
    const kinds = await page.evaluate(() =>
      [...document.querySelectorAll('.wysiwyg-editor > ol')].map((ol) => [ol.getAttribute('type'), getComputedStyle(ol).listStyleType]),
    );
    expect(kinds).toEqual([
      [null, 'decimal'],
      ['a', 'lower-alpha'],
      ['A', 'upper-alpha'],
    ]);
  });

  test('task checkboxes are drawn by the style sheet, ticked items are struck through', async () => {
    const page = everyNode;
    const task = '.wysiwyg-editor ul[data-type="taskList"] > li';
    const box = ['width', 'height', 'border', 'border-radius', 'background-color', 'appearance', 'cursor'];
    expect(await styleOf(page, `${task}[data-checked="false"] input`, box)).toEqual({
      width: '16px',
      height: '16px',
      border: '2px solid rgb(161, 161, 170)',
      'border-radius': '3px',
      'background-color': 'rgb(255, 255, 255)',
      appearance: 'none',
      cursor: 'pointer',
    });
    expect(await styleOf(page, `${task}[data-checked="true"] input`, ['background-color', 'border-color'])).toEqual({
      'background-color': 'rgb(37, 99, 235)',
      'border-color': 'rgb(37, 99, 235)',
    });
    expect(await styleOf(page, `${task}[data-checked="true"] input`, ['content', 'color', 'font-size'], '::after')).toEqual({
      content: '"✓"',
      color: 'rgb(255, 255, 255)',
      'font-size': '11px',
    });
    expect(await styleOf(page, `${task}[data-checked="true"] > div`, ['text-decoration-line', 'color'])).toEqual({
      'text-decoration-line': 'line-through',
      color: 'rgb(82, 82, 91)',
    });
    expect(await styleOf(page, task, ['display', 'gap', 'align-items', 'list-style-type'])).toEqual({
      display: 'flex',
      gap: '8px',
      'align-items': 'flex-start',
      'list-style-type': 'none',
    });
  });

  test('code is coloured by scope', async () => {
    const page = everyNode;
    const colours = await page.evaluate(() => {
      const pick = (selector: string) => getComputedStyle(document.querySelector(`.wysiwyg-editor pre ${selector}`)!).color;
      return {
        comment: pick('.hljs-comment'),
        keyword: pick('.hljs-keyword'),
        string: pick('.hljs-string'),
        number: pick('.hljs-number'),
        functionTitle: pick('.hljs-title.function_'),
        builtIn: pick('.hljs-built_in'),
        literal: pick('.hljs-literal'),
      };
    });
    expect(colours).toEqual({
      comment: 'rgb(153, 138, 109)',
      keyword: 'rgb(139, 62, 47)',
      string: 'rgb(74, 122, 46)',
      number: 'rgb(46, 107, 138)',
      functionTitle: 'rgb(107, 78, 10)',
      builtIn: 'rgb(139, 105, 20)',
      literal: 'rgb(46, 107, 138)',
    });
  });

  test('an empty document shows its placeholder, floating, faint and italic', async () => {
    const page = blank;
    expect(await styleOf(page, '.wysiwyg-editor p.is-editor-empty', ['content', 'float', 'height', 'opacity', 'font-style', 'pointer-events', 'color'], '::before')).toEqual({
      content: '"Start writing..."',
      float: 'left',
      height: '0px',
      opacity: '0.5',
      'font-style': 'italic',
      'pointer-events': 'none',
      color: 'rgb(82, 82, 91)',
    });
    expect(await styleOf(page, '.wysiwyg-editor p', ['margin-top'])).toEqual({ 'margin-top': '0px' });
  });
});

describe('pictures, embeds and tables', () => {
  test('an embed wider than the column is drawn no wider than the column', async () => {
    const page = everyNode;
    await page.evaluate(() => {
      // As the node view applies a stored size of 900 × 506.
      const iframe = document.querySelector<HTMLIFrameElement>('.iframe-block-frame iframe')!;
      iframe.style.width = '900px';
      iframe.style.height = '506px';
      (iframe.parentElement as HTMLElement).style.width = '900px';
    });
    try {
      expect((await boxOf(page, '.iframe-block-frame')).width).toBeLessThanOrEqual(590);
      expect((await boxOf(page, '.iframe-block-frame iframe')).width).toBeLessThanOrEqual(588);
    } finally {
      await page.evaluate(() => {
        const iframe = document.querySelector<HTMLIFrameElement>('.iframe-block-frame iframe')!;
        iframe.style.width = '640px';
        iframe.style.height = '360px';
        (iframe.parentElement as HTMLElement).style.width = '640px';
      });
    }
  });

  test('handles and the embed bar stay hidden until the pointer is over their node', async () => {
    const page = everyNode;
    const opacities = () =>
      page.evaluate(() =>
        ['.image-resize-handle', '.iframe-block-toolbar', '.iframe-resize-handle'].map((s) => getComputedStyle(document.querySelector(s)!).opacity),
      );
    expect(await opacities()).toEqual(['0', '0', '0']);
    await page.hover('.image-block img');
    await expect.poll(async () => (await opacities())[0]).toBe('1');
    await page.hover('.iframe-block-handle', { force: true });
    await expect.poll(async () => (await opacities()).slice(1)).toEqual(['1', '1']);
  });

  test('table cells have borders and room inside them, header cells are left-aligned and semi-bold', async () => {
    const page = everyNode;
    expect(await styleOf(page, '.wysiwyg-editor .tableWrapper', ['margin-top', 'overflow-x'])).toEqual({ 'margin-top': '22.1px', 'overflow-x': 'auto' });
    expect(await styleOf(page, '.wysiwyg-editor table', ['border-collapse', 'table-layout', 'width'])).toEqual({
      'border-collapse': 'collapse',
      'table-layout': 'fixed',
      width: '590px',
    });
    expect(await styleOf(page, '.wysiwyg-editor th', ['font-weight', 'text-align', 'padding', 'vertical-align', 'border-top'])).toEqual({
      'font-weight': '600',
      'text-align': 'left',
      padding: '4px 10px',
      'vertical-align': 'top',
      'border-top': '1px solid rgb(212, 212, 216)',
    });
  });
});

/** The fonts chromium actually drew an element's text with (its own families, not the stack). */
async function drawnFonts(page: Page, selector: string): Promise<{ familyName: string; isCustomFont: boolean }[]> {
  const cdp = await page.context().newCDPSession(page);
  try {
    await cdp.send('DOM.enable');
    await cdp.send('CSS.enable');
    const { root } = await cdp.send('DOM.getDocument');
    const { nodeId } = await cdp.send('DOM.querySelector', { nodeId: root.nodeId, selector });
    const { fonts } = await cdp.send('CSS.getPlatformFontsForNode', { nodeId });
    // The font's own full name ("Lora Medium"), and whether it came from the page.
    return fonts.map(({ familyName, isCustomFont }) => ({ familyName, isCustomFont }));
  } finally {
    await cdp.detach();
  }
}

describe('fonts', () => {
  test('nothing leaves the machine while a document opens', async () => {
    const page = await openWindow('welcome');
    try {
      const entries = await page.evaluate(() => performance.getEntriesByType('resource').map((e) => e.name));
      expect(entries.length).toBeGreaterThan(0);
      expect(entries.filter((name) => !['localhost', '127.0.0.1'].includes(new URL(name).hostname))).toEqual([]);
      expect(outsideRequests).toEqual([]);
    } finally {
      await page.close();
    }
  });

  test('the interface and the "Aa" label draw with the bundled Inter and Lora', async () => {
    const page = welcome;
    await page.evaluate(() => document.fonts.ready);
    expect(await drawnFonts(page, '.toolbar-aa-label')).toEqual([{ familyName: 'Lora Medium', isCustomFont: true }]);
    expect(await drawnFonts(page, '.titlebar-title')).toEqual([{ familyName: 'Inter SemiBold', isCustomFont: true }]);
    const loaded = await page.evaluate(() =>
      [...document.fonts].filter((face) => face.status === 'loaded').map((face) => `${face.family} ${face.weight}`),
    );
    expect(loaded).toEqual(expect.arrayContaining(['Lora 500', 'Inter 400', 'Inter 600']));
  });

  // Each bundled family as the document font: headings (semi-bold and bold) and body text.
  const BUNDLED = [
    ['Serif (Lora)', 'Lora'],
    ['Inter', 'Inter'],
    ['Garamond', 'EB Garamond'],
    ['Merriweather', 'Merriweather'],
    ['Literata', 'Literata'],
  ] as const;

  test.each(BUNDLED)('the document font %s draws headings and text with the bundled %s', async (label, family) => {
    const page = welcome;
    const value = FONTS.find((font) => font.label === label)!.value;
    const previous = await page.evaluate((value) => {
      const paper = document.querySelector<HTMLElement>('.paper')!;
      const before = paper.style.fontFamily;
      paper.style.fontFamily = value;
      return before;
    }, value);
    try {
      await page.evaluate(() => document.fonts.ready);
      for (const selector of ['.wysiwyg-editor h1', '.wysiwyg-editor h2', '.wysiwyg-editor p']) {
        const drawn = await drawnFonts(page, selector);
        expect(drawn.length, selector).toBeGreaterThan(0);
        for (const font of drawn) expect(font, selector).toEqual({ familyName: expect.stringMatching(new RegExp(`^${family}\\b`)), isCustomFont: true });
      }
    } finally {
      await page.evaluate((before) => (document.querySelector<HTMLElement>('.paper')!.style.fontFamily = before), previous);
    }
  });

  test('the default document font, Arial, resolves to its metric twin from the installed fonts', async () => {
    // Regular and bold faces, both Liberation Sans.
    const fonts = await drawnFonts(welcome, '.wysiwyg-editor p');
    expect(fonts.length).toBeGreaterThan(0);
    for (const font of fonts) expect(font).toEqual({ familyName: 'Liberation Sans', isCustomFont: false });
  });
});

describe('screenshots', () => {
  test('the welcome document', async () => {
    const page = welcome;
    expect(await page.evaluate(() => document.querySelector('.editor-container')!.scrollTop)).toBe(0);
    await expectMatchesReference(page, await windowShot(page), 'page-welcome.png');
  });

  test('a small slip in the style sheet fails the comparison', async () => {
    const page = welcome;
    // A level-2 heading's top margin of 1.3em instead of 1.4em: 1.7 px.
    const slip = await page.addStyleTag({ content: '.wysiwyg-editor h2 { margin-top: 1.3em }' });
    try {
      const reference = await readFile(join(REFERENCE_DIR, 'page-welcome.png'));
      const difference = await differenceOf(page, await windowShot(page), reference);
      expect(difference.fraction).toBeGreaterThan(TOLERANCE);
    } finally {
      await slip.evaluate((element) => (element as Element).remove());
    }
  });

  test('a document with every node type, whole', async () => {
    const page = everyNode;
    // The opening toast goes away first; then the window is made tall enough for the whole sheet.
    await page.waitForSelector('.notification', { state: 'detached', timeout: 10_000 });
    const height = await page.evaluate(() => document.querySelector('.editor-container')!.scrollHeight);
    await page.setViewportSize({ width: WINDOW.width, height: Math.ceil(height) });
    try {
      await expectMatchesReference(page, await windowShot(page), 'page-every-node.png');
    } finally {
      await page.setViewportSize(WINDOW);
    }
  });

  // Each pop-up opened by its control, shot with the whole window.
  const POPUPS: [string, (page: Page) => Promise<void>][] = [
    ['block-menu', (page) => page.click('.toolbar-block-btn')],
    ['aa-popup', (page) => page.click('.toolbar-aa-btn')],
    ['lists-menu', (page) => page.click('.toolbar-lists-btn')],
    ['attach-menu', (page) => page.click('.toolbar-attach-btn')],
    [
      'embed-input',
      async (page) => {
        await page.click('.toolbar-attach-btn');
        await page.click('.menu-item:has-text("Video / embed")');
      },
    ],
    [
      'link-input',
      async (page) => {
        await page.click('.wysiwyg-editor h1');
        await page.click('.toolbar-attach-btn');
        await page.click('.menu-item:has-text("Link")');
      },
    ],
    [
      'table-menu',
      async (page) => {
        await page.click('.wysiwyg-editor td p');
        await page.click('.toolbar-table-btn');
      },
    ],
    ['link-menu', (page) => page.click('.wysiwyg-editor a.editor-link')],
    ['rename-popup', (page) => page.click('.titlebar-title-btn')],
    [
      'toast',
      async (page) => {
        // A save writes (and says so) only when there is something to save.
        await page.evaluate(() => {
          document.querySelector<HTMLElement>('.wysiwyg-editor')!.focus();
          getSelection()!.collapse(document.querySelector('.wysiwyg-editor h1')!.firstChild, 7);
          document.execCommand('insertText', false, '!');
          window.host.emit('menu-command', 'save');
        });
        await page.waitForSelector('.notification--success');
      },
    ],
  ];

  const OPEN_THINGS = '.menu-popup, .aa-popup, .link-input-popup, .link-menu, .rename-popup, .notification';

  /** Closes whatever the last test opened; reloads the page when something stays open. */
  async function closeEverything(page: Page) {
    await page.keyboard.press('Escape');
    await page.mouse.click(WINDOW.width / 2, WINDOW.height - 40);
    try {
      await page.waitForFunction((selector) => !document.querySelector(selector), OPEN_THINGS, { timeout: 5_000 });
    } catch {
      await page.reload();
      await page.waitForSelector('.wysiwyg-editor h1');
      await page.waitForFunction((selector) => !document.querySelector(selector), OPEN_THINGS, { timeout: 10_000 });
    }
    await page.evaluate(() => (document.querySelector('.editor-container')!.scrollTop = 0));
  }

  test.each(POPUPS)('%s open', async (name, open) => {
    const page = everyNode;
    await closeEverything(page);
    await page.click('.wysiwyg-editor h1');
    await open(page);
    await expectMatchesReference(page, await windowShot(page), `page-${name}.png`);
  });
});
