// Starts one program on the bench's display and times it: window mapped, process tree idle.
import { execFile, spawn } from 'node:child_process';
import { once } from 'node:events';
import { mkdirSync, mkdtempSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { promisify } from 'node:util';
import { desktopEnvironment, PINNED_RENDERING, startBus } from '../../e2e/harness/desktop-processes.mjs';
import { CpuMeter, treeMemory, treePids } from './proc.mjs';

const run = promisify(execFile);
export const now = () => performance.timeOrigin + performance.now();
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// How every program the bench starts draws. Pinned (the default): GTK's cairo renderer, no WebKit
// compositing, no accessibility bus, as every earlier run measured, so figures stay comparable
// across runs and peers. BENCH_RENDERING=shipping starts programs as a user's session does instead.
export const RENDERING = process.env.BENCH_RENDERING ?? 'pinned';
if (!['pinned', 'shipping'].includes(RENDERING)) throw new Error(`BENCH_RENDERING is "pinned" or "shipping", not "${RENDERING}"`);
export const RENDERING_NOTE =
  RENDERING === 'pinned'
    ? 'GSK_RENDERER=cairo, WEBKIT_DISABLE_COMPOSITING_MODE=1, GDK_BACKEND=x11 and no accessibility bus for every GTK/WebKit program (BENCH_RENDERING=pinned)'
    : 'no rendering variable set: each program draws as it does for a user without a GPU (BENCH_RENDERING=shipping)';

export const IDLE_SHARE = 0.1; // of one core
export const IDLE_SPAN = 1000; // ms

export function freshHome() {
  const home = mkdtempSync(join(tmpdir(), 'tessel-bench-home-'));
  mkdirSync(join(home, 'run'), { mode: 0o700 });
  return home;
}

export class Launched {
  samples = []; // [time, processor seconds the tree wanted]
  stderr = '';

  static async start(display, command, args, { home = freshHome(), env = {} } = {}) {
    const bus = await startBus();
    const environment = desktopEnvironment(
      { display, busAddress: bus.address, home },
      {
        ...(RENDERING === 'pinned' ? PINNED_RENDERING : {}),
        XDG_RUNTIME_DIR: join(home, 'run'),
        QT_QPA_PLATFORM: 'xcb',
        QT_ACCESSIBILITY: '0',
        QTWEBENGINE_DISABLE_SANDBOX: '1', // Chromium's sandbox refuses to run as root
        LANG: 'C.UTF-8',
        ...env,
      },
    );
    const launched = new Launched();
    launched.display = display;
    launched.bus = bus;
    launched.home = home;
    launched.command = command;
    launched.environment = environment;
    launched.started = now();
    launched.child = spawn(command, args, { env: environment, stdio: ['ignore', 'ignore', 'pipe'] });
    launched.child.stderr.on('data', (chunk) => (launched.stderr = (launched.stderr + chunk).slice(-4000)));
    launched.child.once('error', (error) => (launched.stderr += String(error)));
    launched.exited = once(launched.child, 'exit');
    launched.meter = new CpuMeter(launched.child.pid);
    launched.sampler = setInterval(() => launched.samples.push([now(), launched.meter.read().demand]), 100);
    launched.samples.push([launched.started, 0]);
    return launched;
  }

  // A second launch in the same session, as a file manager would start one: it hands its files to
  // the running instance and ends.
  async forward(args, timeoutMs = 30_000) {
    const child = spawn(this.command, args, { env: this.environment, stdio: 'ignore' });
    const timer = setTimeout(() => child.kill('SIGKILL'), timeoutMs);
    const [code] = await once(child, 'exit');
    clearTimeout(timer);
    if (code !== 0) throw new Error(`the forwarding launch exited with ${code}`);
  }

  get pid() {
    return this.child.pid;
  }

  get alive() {
    return this.child.exitCode === null && this.child.signalCode === null;
  }

  async xdotool(...args) {
    const { stdout } = await run('xdotool', args, { env: { ...process.env, DISPLAY: this.display } });
    return stdout;
  }

  // Visible top-level windows of the program, or of its whole tree (a launcher script may hand
  // over to a child).
  async windows(wholeTree = false) {
    const ids = [];
    for (const pid of wholeTree ? treePids(this.pid) : [this.pid]) {
      try {
        ids.push(...(await this.xdotool('search', '--onlyvisible', '--pid', String(pid))).split('\n').filter(Boolean));
      } catch {
        // xdotool exits 1 when nothing matches
      }
    }
    return ids;
  }

  // The moment `count` windows were first seen mapped.
  async waitMapped(count = 1, timeoutMs = 30_000) {
    const deadline = now() + timeoutMs;
    for (let poll = 1; now() < deadline; poll++) {
      if (!this.alive) throw new Error(`exited before mapping a window: ${this.stderr.trim().split('\n').pop() ?? ''}`);
      const ids = await this.windows(poll % 20 === 0);
      if (ids.length >= count) return { at: now(), ids };
      await sleep(15);
    }
    throw new Error(`no window after ${timeoutMs / 1000} s`);
  }

  // The start of the first span of IDLE_SPAN, beginning no earlier than `after`, in which the
  // whole tree used under IDLE_SHARE of a core.
  async waitIdle(after, timeoutMs = 60_000) {
    const deadline = now() + timeoutMs;
    for (let checked = 0; now() < deadline; await sleep(100)) {
      if (!this.alive) throw new Error('exited while busy');
      for (; checked < this.samples.length; checked++) {
        const [end, endCpu] = this.samples[checked];
        for (let i = checked - 1; i >= 0; i--) {
          const [start, startCpu] = this.samples[i];
          if (start < after) break;
          if (end - start < IDLE_SPAN) continue;
          if ((endCpu - startCpu) / ((end - start) / 1000) < IDLE_SHARE) return start;
          break;
        }
      }
    }
    throw new Error(`not idle after ${timeoutMs / 1000} s`);
  }

  memory() {
    return treeMemory(this.pid);
  }

  async stop() {
    clearInterval(this.sampler);
    const pids = treePids(this.pid);
    if (this.alive) {
      this.child.kill('SIGTERM');
      await Promise.race([this.exited, sleep(5000)]);
    }
    // Helpers that outlive their parent (web processes, zygotes) end with it.
    for (const pid of pids) {
      try {
        process.kill(pid, 'SIGKILL');
      } catch {
        // already gone
      }
    }
    await this.bus.stop();
  }
}
