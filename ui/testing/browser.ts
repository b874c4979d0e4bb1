/**
 * Browser test harness: serves the front end from a Vite dev server on a free port
 * and drives Debian's chromium through playwright-core.
 *
 *   const session = await openBrowserPage('testing/editor.html');   // path under ui/
 *   await session.page.evaluate(() => window.testEditor!.getHTML());
 *   await session.close();                                          // page, browser, server
 *
 * For several pages in one file, start `startPageServer()` and `launchChromium()` once
 * (in beforeAll) and open pages with `browser.newPage()` on `server.url(path)`.
 * Test pages live beside this file (editor.html mounts the editor and exposes it).
 */
import { mkdtemp, rm } from 'node:fs/promises';
import { createServer as createNetServer } from 'node:net';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { chromium, type Browser, type Page } from 'playwright-core';
import { createServer, type ViteDevServer } from 'vite';

const repoRoot = resolve(fileURLToPath(new URL('.', import.meta.url)), '../..');

export const CHROMIUM_PATH = '/usr/bin/chromium';
export const CHROMIUM_ARGS = [
  '--headless',
  '--no-sandbox',
  '--disable-gpu',
  '--disable-background-networking',
  '--disable-component-update',
  '--disable-sync',
  '--no-first-run',
];

export interface PageServer {
  /** Absolute URL of a path under ui/ ("testing/editor.html"). */
  url(path: string): string;
  close(): Promise<void>;
}

function freePort(): Promise<number> {
  return new Promise((resolvePort, reject) => {
    const probe = createNetServer();
    probe.once('error', reject);
    probe.listen(0, '127.0.0.1', () => {
      const address = probe.address();
      const port = typeof address === 'object' && address ? address.port : 0;
      probe.close(() => resolvePort(port));
    });
  });
}

/**
 * Starts a Vite dev server for ui/ with the project's config, on a free loopback port; `root`
 * serves another checkout's page instead (the benchmarks set one beside the other).
 */
export async function startPageServer(root = repoRoot): Promise<PageServer> {
  const port = await freePort();
  // A cache of its own, so servers started by parallel runs never share pre-bundled deps.
  const cacheDir = await mkdtemp(join(tmpdir(), 'tessel-vite-'));
  let server: ViteDevServer;
  try {
    server = await createServer({
      configFile: join(root, 'vite.config.ts'),
      root: join(root, 'ui'),
      cacheDir,
      logLevel: 'error',
      clearScreen: false,
      server: { host: '127.0.0.1', port, strictPort: true, hmr: false, watch: null },
    });
    await server.listen();
  } catch (error) {
    await rm(cacheDir, { recursive: true, force: true });
    throw error;
  }
  return {
    url: (path) => `http://127.0.0.1:${port}/${path.replace(/^\//, '')}`,
    async close() {
      await server.close();
      await rm(cacheDir, { recursive: true, force: true });
    },
  };
}

/** Launches Debian's chromium headless with the flags that work as root here. */
// Only the fonts the Makefile installs, so a font on this machine cannot change a pixel.
export const TEST_FONTCONFIG = join(repoRoot, 'ui/testing/fonts.conf');

export function launchChromium(): Promise<Browser> {
  return chromium.launch({
    executablePath: CHROMIUM_PATH,
    args: CHROMIUM_ARGS,
    env: { ...process.env, FONTCONFIG_FILE: TEST_FONTCONFIG },
  });
}

export interface BrowserPage {
  page: Page;
  server: PageServer;
  browser: Browser;
  close(): Promise<void>;
}

/**
 * Serves ui/, opens `path` in a fresh chromium and waits for the load event. Page
 * errors are rethrown by `close()` so a test cannot pass over a crashed page.
 */
export async function openBrowserPage(path: string): Promise<BrowserPage> {
  const server = await startPageServer();
  let browser: Browser | undefined;
  try {
    browser = await launchChromium();
    const page = await browser.newPage();
    const pageErrors: Error[] = [];
    page.on('pageerror', (error) => pageErrors.push(error));
    await page.goto(server.url(path), { waitUntil: 'load' });
    const opened = browser;
    return {
      page,
      server,
      browser: opened,
      async close() {
        await opened.close();
        await server.close();
        if (pageErrors.length > 0) throw pageErrors[0];
      },
    };
  } catch (error) {
    await browser?.close();
    await server.close();
    throw error;
  }
}
