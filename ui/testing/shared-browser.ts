// One page server and one chromium for all the tests of a file, made to outlive a failed test: the
// pages a test opened are closed after it whether it passed or not (a page left loading would
// slow every later test on a busy machine), and a browser or server that went away is started
// again before the next page is opened, so one failure stays one failure.
import type { Browser, BrowserContextOptions, Page } from 'playwright-core';
import { afterAll, afterEach, beforeAll } from 'vitest';
import { launchChromium, startPageServer, type PageServer } from './browser';

export interface SharedBrowser {
  /** A new page in the shared browser, closed after the current test at the latest. */
  newPage(options?: BrowserContextOptions): Promise<Page>;
  /** Absolute URL of a path under ui/ on the shared server. */
  url(path: string): string;
}

// How long a running server may take to answer before it counts as gone.
const SERVER_ANSWER_MS = 20_000;

async function answers(server: PageServer): Promise<boolean> {
  try {
    const response = await fetch(server.url('testing/session.html'), { signal: AbortSignal.timeout(SERVER_ANSWER_MS) });
    await response.arrayBuffer();
    return response.ok;
  } catch {
    return false;
  }
}

/** The server and browser a file's tests share, each started again when it is found gone. */
export class BrowserProcesses {
  private server?: PageServer;
  private browser?: Browser;

  static async start(): Promise<BrowserProcesses> {
    const processes = new BrowserProcesses();
    await processes.ready();
    return processes;
  }

  /** The running server and browser, after starting again whichever no longer answers. */
  async ready(): Promise<{ server: PageServer; browser: Browser }> {
    if (!this.server || !(await answers(this.server))) {
      await this.server?.close().catch(() => undefined);
      this.server = undefined;
      this.server = await startPageServer();
    }
    if (!this.browser?.isConnected()) {
      await this.browser?.close().catch(() => undefined);
      this.browser = undefined;
      this.browser = await launchChromium();
    }
    return { server: this.server, browser: this.browser };
  }

  url(path: string): string {
    if (!this.server) throw new Error('the page server is not running');
    return this.server.url(path);
  }

  async close(): Promise<void> {
    await this.browser?.close().catch(() => undefined);
    await this.server?.close();
  }
}

/** A page in the browser of `processes`, with no wait of its own that ends a test (see below). */
export async function sharedPage(processes: BrowserProcesses, options?: BrowserContextOptions): Promise<Page> {
  const page = await (await processes.ready()).browser.newPage(options);
  // The test's own timeout bounds every wait: a busy machine is no failure, and closing the page
  // after a failed test ends whatever it was still waiting for.
  page.setDefaultTimeout(0);
  return page;
}

export function useSharedBrowser(): SharedBrowser {
  let processes: BrowserProcesses | undefined;
  let open: Page[] = [];

  beforeAll(async () => {
    processes = await BrowserProcesses.start();
  });
  afterEach(async () => {
    const left = open;
    open = [];
    await Promise.all(left.map((page) => page.close().catch(() => undefined)));
  });
  afterAll(async () => {
    await processes?.close();
  });

  const started = () => {
    if (!processes) throw new Error('the page server and browser start in beforeAll: use them inside tests');
    return processes;
  };
  return {
    async newPage(options) {
      const page = await sharedPage(started(), options);
      open.push(page);
      return page;
    },
    url: (path) => started().url(path),
  };
}
