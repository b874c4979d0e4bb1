import { mkdtempSync, readFileSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { afterAll, beforeAll, it } from 'vitest';
// @ts-expect-error the corpus writer is plain JavaScript
import { writeCorpus } from '../lib/corpus.mjs';
import { LONG_LINES } from '../lib/long-lines.mjs';
import { launchChromium, startPageServer, type PageServer } from '../../ui/testing/browser';
import type { Browser } from 'playwright-core';

// Where a typed character's time goes in the whole session page (toolbar, counts, outline
// open) holding the 1 MB corpus, caret in the middle: each plugin's apply, decorations and
// view update, the editor's listeners, the dispatch as a whole and the next frame.
// Prints JSON; asserts nothing. PRESSES sets the number of characters. MODES=drawn,whole runs the
// page as it is (a long document drawn only near the view) and with every block drawn, one after
// the other, ROUNDS times; both report the time from editor ready to the document shown and the
// page's element count. BASE=/other/checkout serves that checkout's page too and types into it
// before this one in every round, for before/after ratios in one run. PROFILE=1 adds the 25
// costliest functions of a CPU profile of the presses; PROFILE=/some/prefix also writes the whole
// profile there (.cpuprofile, for a viewer). DOC=long.paragraph (a key of bench/lib/long-lines.mjs)
// types into that document instead, the caret in the middle of its longest text.

const ROOT = resolve(fileURLToPath(new URL('.', import.meta.url)), '../..');
const PRESSES = Number(process.env.PRESSES ?? 40);
const SIZE = Number(process.env.SIZE ?? 1_000_000);
const MODES = (process.env.MODES ?? 'drawn').split(',') as ('drawn' | 'whole')[];
const ROUNDS = Number(process.env.ROUNDS ?? 1);

/** Every block drawn: the page's own drawn-view module, its size limits out of reach. */
async function drawWhole(page: import('playwright-core').Page): Promise<void> {
  await page.route(/\/editor\/drawn-view\.ts/, async (route) => {
    const response = await route.fetch();
    const body = (await response.text()).replace(/(DRAWN_VIEW_MIN_(?:BLOCKS|SIZE) = )[^;]+;/g, '$1Infinity;');
    if (!body.includes('Infinity')) throw new Error('the drawn view limits were not found');
    await route.fulfill({ response, body });
  });
}

let server: PageServer;
let baseServer: PageServer | null = null;
let browser: Browser;
beforeAll(async () => {
  server = await startPageServer();
  if (process.env.BASE) baseServer = await startPageServer(resolve(process.env.BASE));
  browser = await launchChromium();
});
afterAll(async () => {
  await browser?.close();
  await server?.close();
  await baseServer?.close();
});

it('costs of a typed character', async () => {
  const markdown = corpusDocument();
  const pages: [string, PageServer][] = baseServer ? [['base', baseServer], ['branch', server]] : [['branch', server]];
  for (let round = 0; round < ROUNDS; round += 1) {
    for (const mode of MODES) for (const [name, from] of pages) await typeIn(markdown, mode, round, name, from);
  }
});

function corpusDocument(): string {
  if (process.env.DOC) {
    const input = LONG_LINES.find((candidate) => candidate.key === process.env.DOC);
    if (!input) throw new Error(`no document ${process.env.DOC} in bench/lib/long-lines.mjs`);
    return input.make();
  }
  const dir = mkdtempSync(join(tmpdir(), 'tessel-keys-'));
  const files = writeCorpus(dir, { doc: SIZE }, join(ROOT, 'node_modules')) as Record<string, string>;
  return readFileSync(files.doc, 'utf8');
}

async function typeIn(markdown: string, mode: 'drawn' | 'whole', round: number, name: string, from: PageServer) {
  const page = await browser.newPage({ viewport: { width: 1000, height: 700 } });
  page.on('pageerror', (error) => console.error(error));
  if (mode === 'whole') await drawWhole(page);
  await page.addInitScript((value) => {
    (window as unknown as { hostSetup: unknown }).hostSetup = value;
  }, { init: { kind: 'file', path: '/docs/a.md' }, files: { '/docs/a.md': markdown } });
  await page.goto(from.url('testing/session.html'));
  await page.waitForFunction(() => performance.getEntriesByName('tessel:document-shown').length === 1, null, { timeout: 600_000 });
  const opening = await page.evaluate(() => {
    const at = (name: string) => performance.getEntriesByName(name)[0].startTime;
    return {
      readyToShownMs: Math.round(at('tessel:document-shown') - at('tessel:editor-ready')),
      elements: document.getElementsByTagName('*').length,
    };
  });
  await page.keyboard.press('Control+Shift+O');
  const cdp = process.env.PROFILE ? await page.context().newCDPSession(page) : null;
  if (cdp) {
    await cdp.send('Profiler.enable');
    await cdp.send('Profiler.setSamplingInterval', { interval: 200 });
  }
  await page.evaluate(async (longest) => {
    type Fn = (...args: unknown[]) => unknown;
    const editor = (document.querySelector('.wysiwyg-editor') as unknown as { editor: any }).editor;
    const view = editor.view;
    const costs = new Map<string, number>();
    const wrap = (owner: Record<string, unknown>, name: string, label: string) => {
      const original = owner[name] as Fn | undefined;
      if (typeof original !== 'function') return;
      owner[name] = function (this: unknown, ...args: unknown[]) {
        const start = performance.now();
        try {
          return original.apply(this, args);
        } finally {
          costs.set(label, (costs.get(label) ?? 0) + performance.now() - start);
        }
      };
    };
    const plugins = view.state.plugins as { key: string; spec: any; props: any }[];
    for (const plugin of plugins) {
      if (plugin.spec.state) wrap(plugin.spec.state, 'apply', `${plugin.key} apply`);
      if (plugin.props.decorations) wrap(plugin.props, 'decorations', `${plugin.key} decorations`);
    }
    view.updateState(view.state.reconfigure({ plugins }));
    // ProseMirror's own redraw: its walk over every top-level block and their decorations.
    // On the class, as the view replaces its root when the node views change; only the root counts.
    const TREE = 'view tree update (ProseMirror)';
    const treeClass = Object.getPrototypeOf(view.docView);
    const updateTree = treeClass.update as Fn;
    treeClass.update = function (this: unknown, ...args: unknown[]) {
      if (this !== view.docView) return updateTree.apply(this, args);
      const start = performance.now();
      try {
        return updateTree.apply(this, args);
      } finally {
        costs.set(TREE, (costs.get(TREE) ?? 0) + performance.now() - start);
      }
    };
    const withViews = plugins.filter((plugin) => plugin.spec.view);
    (view.pluginViews as Record<string, unknown>[]).forEach((pluginView, index) =>
      wrap(pluginView, 'update', `${withViews[index]?.key ?? index} view.update`),
    );
    for (const [event, listeners] of Object.entries(editor.callbacks as Record<string, Fn[]>)) {
      listeners.forEach((listener, index) =>
        wrap(listeners as unknown as Record<string, unknown>, String(index), `on ${event}: ${String(listener).replace(/\s+/g, ' ').slice(0, 60)}`),
      );
    }
    const frame = () => new Promise<void>((done) => requestAnimationFrame(() => setTimeout(done, 0)));
    // The caret in the middle of the first paragraph past the middle of the document; with one
    // document given, in the middle of its longest text.
    let target = -1;
    if (longest) {
      let best = { pos: 0, length: -1 };
      view.state.doc.descendants((node: any, pos: number) => {
        if (node.isText && node.text.length > best.length) best = { pos, length: node.text.length };
      });
      target = best.pos + (best.length >> 1);
    } else {
      view.state.doc.forEach((node: any, pos: number) => {
        if (target < 0 && pos > view.state.doc.content.size / 2 && node.type.name === 'paragraph' && node.content.size > 0) target = pos + 1;
      });
    }
    editor.commands.setTextSelection(target);
    editor.commands.focus();
    await frame();
    await new Promise((done) => setTimeout(done, 500));
    costs.clear();
    (window as unknown as { keyCosts: unknown }).keyCosts = { view, costs, frame };
  }, !!process.env.DOC);
  // Each press: the key through chromium's input, the browser's insertion, ProseMirror reading
  // it back and dispatching, and the frame after.
  await page.evaluate(() => {
    const TREE = 'view tree update (ProseMirror)';
    const state = (window as unknown as { keyCosts: any }).keyCosts;
    const { view } = state;
    state.dispatch = [] as number[];
    state.tree = [] as number[];
    state.key = [] as number[];
    state.toFrame = [] as number[];
    // Everything the page does around the presses, the renders that follow a pause included.
    state.longTasks = [] as number[];
    new PerformanceObserver((list) => {
      for (const entry of list.getEntries()) state.longTasks.push(entry.duration);
    }).observe({ type: 'longtask' });
    let keyAt = 0;
    window.addEventListener('keydown', () => (keyAt = performance.now()), true);
    const dispatch = view.dispatch.bind(view);
    view.dispatch = (tr: any) => {
      const start = performance.now();
      const treeBefore = state.costs.get(TREE) ?? 0;
      state.calls = (state.calls ?? 0) + 1;
      dispatch(tr);
      if (!tr.docChanged || !state.waiting) return;
      const end = performance.now();
      state.dispatch.push(end - start);
      state.tree.push((state.costs.get(TREE) ?? 0) - treeBefore);
      state.key.push(end - keyAt);
      const resolve = state.waiting;
      state.waiting = null;
      state.frame().then(() => {
        state.toFrame.push(performance.now() - keyAt);
        resolve();
      });
    };
  });
  if (cdp) await cdp.send('Profiler.start');
  for (let i = 0; i < PRESSES; i += 1) {
    // Armed before the key is sent, so the press's dispatch cannot come first.
    await page.evaluate(() => {
      const state = (window as unknown as { keyCosts: { waiting: unknown; pressed: Promise<void> } }).keyCosts;
      state.pressed = new Promise<void>((resolve) => (state.waiting = resolve));
    });
    const pressed = page.evaluate(() => (window as unknown as { keyCosts: { pressed: Promise<void> } }).keyCosts.pressed);
    await page.keyboard.press('x');
    const late = setTimeout(() => {
      void page
        .evaluate(() => {
          const state = (window as unknown as { keyCosts: any }).keyCosts;
          const { $from } = state.view.state.selection;
          return `${document.activeElement?.className} ${state.calls} ${$from.parent.textContent.slice(0, 30)} ${typeof state.waiting}`;
        })
        .then((where) => console.error('no dispatch after the key; focus and caret:', where));
    }, 10_000);
    await pressed;
    clearTimeout(late);
  }
  const figures = await page.evaluate((presses) => {
    const { view, costs, dispatch, tree, key, toFrame, longTasks } = (window as unknown as { keyCosts: any }).keyCosts as {
      tree: number[];
      longTasks: number[];
      view: any;
      costs: Map<string, number>;
      dispatch: number[];
      key: number[];
      toFrame: number[];
    };
    const median = (values: number[]) => Number([...values].sort((a, b) => a - b)[Math.floor(values.length / 2)].toFixed(2));
    const perPress = Object.fromEntries(
      [...costs].sort((a, b) => b[1] - a[1]).map(([label, total]) => [label, Number((total / presses).toFixed(3))]),
    );
    return {
      elementsWhileTyping: document.getElementsByTagName('*').length,
      blocks: view.state.doc.childCount,
      dispatchMedianMs: median(dispatch),
      // The part of the key's own dispatch that is ProseMirror's walk over the blocks.
      treeUpdateMedianMs: median(tree),
      keyToDispatchedMedianMs: median(key),
      keyToFrameMedianMs: median(toFrame),
      longTaskMsPerPress: Number((longTasks.reduce((a, b) => a + b, 0) / presses).toFixed(1)),
      longestTaskMs: Math.round(Math.max(0, ...longTasks)),
      perPressMs: perPress,
    };
  }, PRESSES);
  console.log(JSON.stringify({ page: name, mode, round, ...opening, ...figures }, null, 1));
  if (cdp) {
    const { profile } = (await cdp.send('Profiler.stop')) as { profile: Profile };
    console.log(JSON.stringify(selfTimes(profile), null, 1));
    if (process.env.PROFILE !== '1') writeFileSync(`${process.env.PROFILE}-${name}-${mode}-${round}.cpuprofile`, JSON.stringify(profile));
  }
  await page.close();
}

interface Profile {
  nodes: { id: number; callFrame: { functionName: string; url: string; lineNumber: number }; children?: number[] }[];
  samples: number[];
  timeDeltas: number[];
}

/** Milliseconds of the profile spent in each function itself and under it, the 25 largest of each. */
function selfTimes(profile: Profile) {
  const byId = new Map(profile.nodes.map((node) => [node.id, node]));
  const parent = new Map<number, number>();
  for (const node of profile.nodes) for (const child of node.children ?? []) parent.set(child, node.id);
  const self = new Map<string, number>();
  const total = new Map<string, number>();
  const name = (id: number) => {
    const { functionName, url, lineNumber } = byId.get(id)!.callFrame;
    return `${functionName || '(anonymous)'} ${url.split('/').pop()?.split('?')[0]}:${lineNumber}`;
  };
  profile.samples.forEach((id, index) => {
    const ms = (profile.timeDeltas[index] ?? 0) / 1000;
    self.set(name(id), (self.get(name(id)) ?? 0) + ms);
    const seen = new Set<string>();
    for (let at: number | undefined = id; at !== undefined; at = parent.get(at)) {
      const label = name(at);
      if (seen.has(label)) continue;
      seen.add(label);
      total.set(label, (total.get(label) ?? 0) + ms);
    }
  });
  const top = (map: Map<string, number>) =>
    Object.fromEntries([...map].sort((a, b) => b[1] - a[1]).slice(0, 25).map(([label, ms]) => [label, Math.round(ms)]));
  return { self: top(self), total: top(total) };
}

// What keeps the page busy after a click places the caret in the document: main-thread
// time over the next SETTLE_S seconds, from a CPU profile, by function.
it('work after the caret is placed', async () => {
  const settle = Number(process.env.SETTLE_S ?? 20);
  const dir = mkdtempSync(join(tmpdir(), 'tessel-keys-'));
  const files = writeCorpus(dir, { doc: SIZE }, join(ROOT, 'node_modules')) as Record<string, string>;
  const markdown = readFileSync(files.doc, 'utf8');
  const page = await browser.newPage({ viewport: { width: 1000, height: 700 } });
  await page.addInitScript((value) => {
    (window as unknown as { hostSetup: unknown }).hostSetup = value;
  }, { init: { kind: 'file', path: '/docs/a.md' }, files: { '/docs/a.md': markdown } });
  await page.goto(server.url('testing/session.html'));
  await page.waitForFunction(() => performance.getEntriesByName('tessel:document-shown').length === 1, null, { timeout: 600_000 });
  // Quiet first: whatever opening left to do is not counted.
  await page.waitForTimeout(5_000);
  const cdp = await page.context().newCDPSession(page);
  await cdp.send('Profiler.enable');
  await cdp.send('Profiler.setSamplingInterval', { interval: 500 });
  await cdp.send('Profiler.start');
  await page.mouse.click(400, 400);
  await page.waitForTimeout(settle * 1000);
  const { profile } = (await cdp.send('Profiler.stop')) as { profile: Profile };
  const busy = profile.samples.reduce((sum, id, index) => {
    const node = profile.nodes.find((candidate) => candidate.id === id)!;
    return node.callFrame.functionName === '(idle)' ? sum : sum + (profile.timeDeltas[index] ?? 0) / 1000;
  }, 0);
  console.log(JSON.stringify({ settleS: settle, busyMs: Math.round(busy), ...selfTimes(profile) }, null, 1));
  await page.close();
});
