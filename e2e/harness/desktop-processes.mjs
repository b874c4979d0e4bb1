// How the end-to-end tests and the benchmarks start programs: a private X display, a private
// D-Bus session, the environment GTK and WebKit programs get there, and WebKit's inspector on a
// free port. Plain JavaScript so that the benchmarks, which run in plain Node, start the same way.
import { spawn } from 'node:child_process';
import { once } from 'node:events';
import { createServer } from 'node:net';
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

/** A TCP port on the loopback interface that nothing listens on just now. */
export async function freePort() {
  const server = createServer();
  server.listen(0, '127.0.0.1');
  await once(server, 'listening');
  const { port } = server.address();
  server.close();
  return port;
}

/**
 * The environment a program starts with on the private desktop: this process's, with the display,
 * the bus and a home of its own; X11, software rendering without compositing (about 120 MiB less
 * per window), no accessibility bus, and no settings folders from outside that home.
 */
export function desktopEnvironment({ display, busAddress, home }, extra = {}) {
  const env = {
    ...process.env,
    DISPLAY: display,
    DBUS_SESSION_BUS_ADDRESS: busAddress,
    HOME: home,
    GDK_BACKEND: 'x11',
    GSK_RENDERER: 'cairo',
    WEBKIT_DISABLE_COMPOSITING_MODE: '1',
    NO_AT_BRIDGE: '1',
    GTK_A11Y: 'none',
    ...extra,
  };
  for (const key of ['XDG_DATA_HOME', 'XDG_CONFIG_HOME', 'XDG_CACHE_HOME', 'XDG_STATE_HOME', 'WAYLAND_DISPLAY']) delete env[key];
  return env;
}

/** Switches on WebKit's inspector server on `port`, through which tests and the bench read pages. */
export function inspectorEnvironment(port) {
  return { WEBKIT_INSPECTOR_HTTP_SERVER: `127.0.0.1:${port}` };
}
