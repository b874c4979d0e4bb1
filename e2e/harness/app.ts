// Starts the real Tessel executable on a private desktop and drives it as a person would:
// xdotool for windows and keys, WebKit's inspector for what the page holds.
import { execFile, spawn, type ChildProcess } from 'node:child_process';
import { once } from 'node:events';
import { copyFileSync, mkdirSync, mkdtempSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { promisify } from 'node:util';
import { desktopEnvironment, freePort, inspectorEnvironment } from './desktop-processes.mjs';
import { waitFor } from './wait-for.mjs';
import type { Desktop } from './display';
import { listPages, PageSession } from './inspector';
import type { HostFailure } from '../../ui/session/protocol';

const run = promisify(execFile);
// The executable under test: this checkout's build, or the one TESSEL_EXECUTABLE names (the build
// under AddressSanitizer and UndefinedBehaviorSanitizer: `make sanitized-app-tests`).
export const TESSEL = resolve(process.env.TESSEL_EXECUTABLE || resolve(__dirname, '../../build/tessel'));

// What a sanitizer prints when it finds a fault (the process goes on for UBSan's warnings).
const SANITIZER_REPORT = /^(==\d+==ERROR: \w+Sanitizer|.*: runtime error: |SUMMARY: \w+Sanitizer)/m;

// Every process of the executable started here, until its report has been read.
const started: { process: ChildProcess; stderr: () => string }[] = [];

function track(child: ChildProcess, stderr: () => string): void {
  started.push({ process: child, stderr });
}

/**
 * The sanitizer reports of the processes started since the last call that have ended (all of
 * them with `all`, stopping those still running). A report is the process's standard error from
 * the first sanitizer line on.
 */
export async function sanitizerReports({ all = false } = {}): Promise<string[]> {
  const reports: string[] = [];
  for (const entry of [...started]) {
    const child = entry.process;
    const running = child.exitCode === null && child.signalCode === null;
    if (running && !all) continue;
    if (running) {
      const exited = new Promise((resolve) => child.once('exit', resolve));
      child.kill('SIGTERM');
      await exited;
    }
    // The rest of standard error, which the web processes may hold open a moment longer.
    if (child.stderr && !child.stderr.closed)
      await Promise.race([once(child.stderr, 'close'), new Promise((r) => setTimeout(r, 10_000))]);
    started.splice(started.indexOf(entry), 1);
    const text = entry.stderr();
    const at = text.search(SANITIZER_REPORT);
    if (at >= 0) reports.push(`process ${child.pid}:\n${text.slice(at)}`);
  }
  return reports;
}

export { waitFor };

const TEST_FONTCONFIG = resolve(__dirname, '../../ui/testing/fonts.conf');

// The tests' own font set, copied into the home's fontconfig folder: WebKit's sandbox shows the
// web process that folder, and no other file of this checkout.
function fontconfigFile(home: string): string {
  const folder = join(home, '.config', 'fontconfig');
  mkdirSync(folder, { recursive: true });
  const file = join(folder, 'fonts.conf');
  copyFileSync(TEST_FONTCONFIG, file);
  return file;
}

export function freshHome(): string {
  return mkdtempSync(join(tmpdir(), 'tessel-home-'));
}

export interface WindowInfo {
  id: string;
  title: string;
  x: number;
  y: number;
  width: number;
  height: number;
}

export class Tessel {
  stderr = '';
  readonly exited: Promise<number | null>;

  private constructor(
    readonly desktop: Desktop,
    readonly process: ChildProcess,
    readonly inspectorPort: number,
    readonly env: NodeJS.ProcessEnv,
  ) {
    process.stderr!.on('data', (chunk) => (this.stderr += chunk.toString()));
    track(process, () => this.stderr);
    this.exited = new Promise((resolve) => process.once('exit', (code) => resolve(code)));
  }

  // The drafts journal and the recent files live under the test's own home.
  // Nothing else is set: the app starts as a user's session starts it, unless `extra` says so.
  static environment(desktop: Desktop, home: string, inspectorPort: number, extra: Record<string, string> = {}): NodeJS.ProcessEnv {
    return desktopEnvironment(
      { display: desktop.env.DISPLAY, busAddress: desktop.env.DBUS_SESSION_BUS_ADDRESS, home },
      { ...inspectorEnvironment(inspectorPort), FONTCONFIG_FILE: fontconfigFile(home), ...extra },
    );
  }

  static async launch(desktop: Desktop, options: { home?: string; args?: string[]; env?: Record<string, string> } = {}): Promise<Tessel> {
    // A previous Tessel on this bus may still hold the application's name for a moment after it
    // exited; a launch then would hand its files over to it and end.
    await waitFor(async () => {
      const { stdout } = await run('dbus-send', ['--session', '--print-reply', '--dest=org.freedesktop.DBus',
        '/org/freedesktop/DBus', 'org.freedesktop.DBus.NameHasOwner', 'string:com.tessel.app'],
        { env: { ...process.env, ...desktop.env } });
      return stdout.includes('boolean false');
    }, 'the previous Tessel to leave the session bus');
    const inspectorPort = await freePort();
    const env = Tessel.environment(desktop, options.home ?? freshHome(), inspectorPort, options.env);
    const child = spawn(TESSEL, options.args ?? [], { env, stdio: ['ignore', 'ignore', 'pipe'] });
    return new Tessel(desktop, child, inspectorPort, env);
  }

  // A second launch in the same session: it hands its files to this process and ends.
  async launchAgain(args: string[] = []): Promise<{ code: number | null; stderr: string }> {
    const child = spawn(TESSEL, args, { env: this.env, stdio: ['ignore', 'ignore', 'pipe'] });
    let stderr = '';
    child.stderr!.on('data', (chunk) => (stderr += chunk.toString()));
    track(child, () => stderr);
    const [code] = await once(child, 'exit');
    return { code, stderr };
  }

  private async xdotool(...args: string[]): Promise<string> {
    const { stdout } = await run('xdotool', args, { env: { ...process.env, ...this.desktop.env } });
    return stdout;
  }

  async windows(): Promise<WindowInfo[]> {
    let ids: string[];
    try {
      ids = (await this.xdotool('search', '--onlyvisible', '--pid', String(this.process.pid))).split('\n').filter(Boolean);
    } catch {
      return []; // xdotool exits 1 when nothing matches
    }
    const windows: WindowInfo[] = [];
    for (const id of ids) {
      const geometry = await this.xdotool('getwindowgeometry', '--shell', id);
      const value = (key: string) => Number(/^(\w+)=(.*)$/m.exec(geometry.split('\n').find((l) => l.startsWith(key + '=')) ?? '')?.[2]);
      const title = (await this.xdotool('getwindowname', id)).trim();
      windows.push({ id, title, x: value('X'), y: value('Y'), width: value('WIDTH'), height: value('HEIGHT') });
    }
    return windows.sort((a, b) => Number(a.id) - Number(b.id));
  }

  async waitForWindows(count: number, timeoutMs = 20_000): Promise<WindowInfo[]> {
    let seen: WindowInfo[] = [];
    try {
      return await waitFor(async () => {
        seen = await this.windows();
        return seen.length === count ? seen : undefined;
      }, `${count} window(s)`, timeoutMs);
    } catch (error) {
      throw new Error(`${(error as Error).message}; saw ${JSON.stringify(seen)}; ${this.describe()}`);
    }
  }

  // What a failed wait should say about the process.
  describe(): string {
    const state = this.process.exitCode !== null || this.process.signalCode !== null
      ? `exited ${this.process.exitCode ?? this.process.signalCode}` : `running as ${this.process.pid}`;
    return `Tessel ${state}; its stderr ends: ${this.stderr.split('\n').filter((l) => !/^\s*$/.test(l)).slice(-8).join(' | ')}`;
  }

  async key(windowId: string, keys: string): Promise<void> {
    // Bare Xvfb has no window manager to activate windows: focus and raise directly.
    await this.focus(windowId);
    await this.xdotool('key', '--clearmodifiers', keys);
  }

  async focus(windowId: string): Promise<void> {
    await this.xdotool('windowraise', windowId);
    await this.xdotool('windowfocus', '--sync', windowId);
  }

  async type(windowId: string, text: string): Promise<void> {
    await this.focus(windowId);
    await this.xdotool('type', '--delay', '20', text);
  }

  // Sessions for the loaded pages, in window order (the inspector lists them as they appear).
  async pages(count: number, timeoutMs?: number): Promise<PageSession[]> {
    const targets = await waitFor(async () => {
      const pages = (await listPages(this.inspectorPort)).filter((p) => p.url.startsWith('http://127.0.0.1:'));
      return pages.length === count ? pages : undefined;
    }, `${count} page(s) in the inspector`, timeoutMs);
    const sessions: PageSession[] = [];
    for (const target of targets) {
      const session = await PageSession.open(this.inspectorPort, target);
      await waitFor(() => session.evaluate<boolean>('document.readyState === "complete"'), 'page load');
      sessions.push(session);
    }
    return sessions;
  }

  async pageOrigin(): Promise<string> {
    const pages = await waitFor(async () => {
      const found = await listPages(this.inspectorPort);
      return found.length ? found : undefined;
    }, 'a page');
    return new URL(pages[0].url).origin;
  }

  async stop(): Promise<void> {
    if (this.process.exitCode === null && this.process.signalCode === null) {
      this.process.kill('SIGTERM');
      await this.exited;
    }
  }
}

/** How the page's saves have ended so far ("unchanged", "written", "failed"), in order. */
export function saveOutcomes(page: PageSession): Promise<string[]> {
  return page.evaluate<string[]>(`performance.getEntriesByName('tessel:save').map((mark) => mark.detail)`);
}

// Calls a host command through the page's real channel, as the page's own code does.
export function hostCall(page: PageSession, command: string, args: Record<string, unknown> = {}) {
  return page.evaluate<{ ok: boolean; value?: unknown; error?: HostFailure }>(`new Promise((resolve) => {
    const id = 1e9 + Math.floor(Math.random() * 1e6);
    const answer = (event) => {
      const reply = JSON.parse(event.detail);
      if (reply.id !== id) return;
      document.removeEventListener('tessel-reply', answer);
      resolve(reply);
    };
    document.addEventListener('tessel-reply', answer);
    document.dispatchEvent(new CustomEvent('tessel-call', { detail: JSON.stringify({ id, cmd: ${JSON.stringify(command)}, args: ${JSON.stringify(args)} }) }));
  })`);
}
