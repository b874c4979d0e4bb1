// A private X display and a private D-Bus session, for the end-to-end tests and the benchmarks.
// Plain JavaScript so that the benchmarks, which run in plain Node, start the same ones.
import { spawn } from 'node:child_process';
import { once } from 'node:events';
import { fileURLToPath } from 'node:url';

// No services started on demand, so no application waits on a desktop portal that cannot reach
// its backend here (a logged-in desktop answers such calls at once).
const SESSION_BUS_CONFIG = fileURLToPath(new URL('session-bus.conf', import.meta.url));

function firstLine(child, stream) {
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

async function stop(child) {
  if (child.exitCode !== null || child.signalCode !== null) return;
  child.kill('SIGTERM');
  await once(child, 'exit');
}

export async function startDisplay() {
  // -displayfd: the server picks a free display number and tells us on fd 3.
  // -noreset: by default the server resets whenever its last client leaves, and a program
  // connecting during that reset fails with "cannot open display".
  const xvfb = spawn('Xvfb', ['-displayfd', '3', '-noreset', '-screen', '0', '1600x1200x24', '-nolisten', 'tcp'], {
    stdio: ['ignore', 'ignore', 'ignore', 'pipe'],
  });
  const display = await firstLine(xvfb, xvfb.stdio[3]);
  return { display: `:${display}`, stop: () => stop(xvfb) };
}

export async function startBus() {
  const dbus = spawn('dbus-daemon', [`--config-file=${SESSION_BUS_CONFIG}`, '--nofork', '--print-address=1'], { stdio: ['ignore', 'pipe', 'ignore'] });
  const address = await firstLine(dbus, dbus.stdout);
  return { address, stop: () => stop(dbus) };
}
