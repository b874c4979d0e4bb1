// A private X display and D-Bus session for one test file: CI has neither.
import { spawn, type ChildProcess } from 'node:child_process';
import { once } from 'node:events';
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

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

const BUS_CONFIG = `<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:tmpdir=${tmpdir()}</listen>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
`;

export async function startDesktop(): Promise<Desktop> {
  // -displayfd: the server picks a free display number and tells us on fd 3.
  const xvfb = spawn('Xvfb', ['-displayfd', '3', '-screen', '0', '1600x1200x24', '-nolisten', 'tcp'], {
    stdio: ['ignore', 'ignore', 'ignore', 'pipe'],
  });
  const display = await firstLine(xvfb, xvfb.stdio[3] as NodeJS.ReadableStream);
  // A bus that starts no services on demand: the desktop portal installed beside WebKit cannot
  // reach its backend on a bare display and at times hangs, and GTK then waits 25 s for it
  // before the first window appears.
  const busFolder = mkdtempSync(join(tmpdir(), 'tessel-bus-'));
  const busConfig = join(busFolder, 'session.conf');
  writeFileSync(busConfig, BUS_CONFIG);
  const dbus = spawn('dbus-daemon', [`--config-file=${busConfig}`, '--nofork', '--print-address=1'], {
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
      rmSync(busFolder, { recursive: true, force: true });
    },
  };
}
