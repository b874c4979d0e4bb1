// A private X display and D-Bus session for one test file: CI has neither.
import { startBus, startDisplay } from './desktop-processes.mjs';

export interface Desktop {
  env: Record<string, string>;
  stop(): Promise<void>;
}

export async function startDesktop(): Promise<Desktop> {
  const display = await startDisplay();
  const bus = await startBus();
  return {
    env: { DISPLAY: display.display, DBUS_SESSION_BUS_ADDRESS: bus.address },
    async stop() {
      await bus.stop();
      await display.stop();
    },
  };
}
