// Real mouse clicks on page elements. The web view sits somewhere inside its native window
// (below the menu bar), so one calibration press maps page coordinates to window ones.
import { execFile } from 'node:child_process';
import { promisify } from 'node:util';
import { waitFor, type Tessel } from './app';
import type { PageSession } from './inspector';

const run = promisify(execFile);

async function xdotool(app: Tessel, ...args: string[]): Promise<void> {
  await run('xdotool', args, { env: { ...process.env, ...app.desktop.env } });
}

async function clickAt(app: Tessel, windowId: string, x: number, y: number): Promise<void> {
  await app.focus(windowId);
  await xdotool(app, 'mousemove', '--window', windowId, String(Math.round(x)), String(Math.round(y)));
  await xdotool(app, 'click', '1');
}

// The offset depends only on the window's frame at a given size: one calibration per window and
// size. A press made while typed keys are still on their way is held by the page and acted on
// after them, without reaching listeners: a calibration then would never see its press.
const offsets = new WeakMap<Tessel, Map<string, { x: number; y: number }>>();

/** Where the page's client origin lies in its window, found with one press near the window's bottom centre. */
export async function pageOffset(app: Tessel, windowId: string, page: PageSession): Promise<{ x: number; y: number }> {
  const window = (await app.windows()).find((w) => w.id === windowId);
  if (!window) throw new Error(`no window ${windowId}`);
  const known = offsets.get(app) ?? new Map<string, { x: number; y: number }>();
  offsets.set(app, known);
  const key = `${windowId} ${window.width}x${window.height}`;
  const cached = known.get(key);
  if (cached) return cached;
  await page.evaluate(`(() => {
    window.__press = null;
    document.addEventListener('mousedown', (e) => { window.__press = [e.clientX, e.clientY]; }, { capture: true, once: true });
    return true;
  })()`);
  const at = { x: window.width / 2, y: window.height - 60 };
  await clickAt(app, windowId, at.x, at.y);
  const [clientX, clientY] = await waitFor<[number, number]>(
    async () => (await page.evaluate<[number, number] | null>('window.__press')) ?? undefined,
    'the calibration press',
  );
  const offset = { x: Math.round(at.x) - clientX, y: Math.round(at.y) - clientY };
  known.set(key, offset);
  return offset;
}

/** Clicks the middle of the first element matching `selector`. */
export async function clickElement(app: Tessel, windowId: string, page: PageSession, selector: string): Promise<void> {
  const offset = await pageOffset(app, windowId, page);
  const rect = await page.evaluate<{ x: number; y: number; width: number; height: number }>(
    `(() => { const r = document.querySelector(${JSON.stringify(selector)}).getBoundingClientRect(); return { x: r.x, y: r.y, width: r.width, height: r.height }; })()`,
  );
  await clickAt(app, windowId, offset.x + rect.x + rect.width / 2, offset.y + rect.y + rect.height / 2);
}
