// A private X display and D-Bus session for one test file: CI has neither.
import { spawn, type ChildProcess } from 'node:child_process';
import { once } from 'node:events';
import { resolve } from 'node:path';

export interface Desktop {
  env: Record<string, string>;
  stop(): Promise<void>;
}

function firstLine(child: ChildProcess, stream: NodeJS.ReadableStream): Promise<string> {
  return new Promise((resolve, reject) => {
    let text = '';
    stream.on('data', (chunk) => {
      text += chunk.toString();
      const newline = text.indexOf('\n');
      if (newline >= 0) resolve(text.slice(0, newline).trim());
    });
    child.once('exit', (code) => reject(new Error(`exited with ${code} before it was ready`)));
  });
}

const SESSION_BUS_CONFIG = resolve(__dirname, 'session-bus.conf');

export async function startDesktop(): Promise<Desktop> {
  // -displayfd: the server picks a free display number and tells us on fd 3.
  // -noreset: by default the server resets whenever its last client leaves, and a program
  // connecting during that reset fails with "cannot open display".
  const xvfb = spawn('Xvfb', ['-displayfd', '3', '-noreset', '-screen', '0', '1600x1200x24', '-nolisten', 'tcp'], {
    stdio: ['ignore', 'ignore', 'ignore', 'pipe'],
  });
  const display = await firstLine(xvfb, xvfb.stdio[3] as NodeJS.ReadableStream);
  const dbus = spawn('dbus-daemon', [`--config-file=${SESSION_BUS_CONFIG}`, '--nofork', '--print-address=1'], {
    stdio: ['ignore', 'pipe', 'ignore'],
  });
  const address = await firstLine(dbus, dbus.stdout!);
  const env = { DISPLAY: `:${display}`, DBUS_SESSION_BUS_ADDRESS: address };
  return {
    env,
    async stop() {
      for (const child of [dbus, xvfb]) {
        if (child.exitCode !== null) continue;
        child.kill('SIGTERM');
        await once(child, 'exit');
      }
    },
  };
}
