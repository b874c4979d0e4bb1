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

// Variables that change how GTK and WebKit draw, pick a backend or find settings. A user's session
// does not set them, so a program on the private desktop starts without them unless asked.
const RENDERING_AND_SETTINGS = [
  'GSK_RENDERER', 'GDK_BACKEND', 'GDK_DEBUG', 'GSK_DEBUG', 'GTK_A11Y', 'NO_AT_BRIDGE',
  'WEBKIT_DISABLE_COMPOSITING_MODE', 'WEBKIT_FORCE_COMPOSITING_MODE', 'WEBKIT_DISABLE_DMABUF_RENDERER',
  'WEBKIT_FORCE_DMABUF_RENDERER', 'LIBGL_ALWAYS_SOFTWARE', 'XDG_DATA_HOME', 'XDG_CONFIG_HOME', 'XDG_CACHE_HOME',
  'XDG_STATE_HOME', 'WAYLAND_DISPLAY',
];

/**
 * Software rendering without compositing and no accessibility bus: about 120 MiB less per window,
 * and the same pixels on every machine, GPU or not. Not what users get: only for pictures compared
 * with a reference and for the bench's figures, which must stay comparable with earlier runs.
 */
export const PINNED_RENDERING = Object.freeze({
  GDK_BACKEND: 'x11',
  GSK_RENDERER: 'cairo',
  WEBKIT_DISABLE_COMPOSITING_MODE: '1',
  NO_AT_BRIDGE: '1',
  GTK_A11Y: 'none',
});

/**
 * The environment a program starts with on the private desktop, as a user's session gives it:
 * this process's, with the display, the bus and a home of its own, and none of the variables that
 * change rendering or settings. `extra` adds to it (PINNED_RENDERING, say); an undefined value
 * leaves a variable out.
 */
export function desktopEnvironment({ display, busAddress, home }, extra = {}) {
  const env = { ...process.env };
  for (const key of RENDERING_AND_SETTINGS) delete env[key];
  return { ...env, DISPLAY: display, DBUS_SESSION_BUS_ADDRESS: busAddress, HOME: home, ...extra };
}

/** Switches on WebKit's inspector server on `port`, through which tests and the bench read pages. */
export function inspectorEnvironment(port) {
  return { WEBKIT_INSPECTOR_HTTP_SERVER: `127.0.0.1:${port}` };
}
