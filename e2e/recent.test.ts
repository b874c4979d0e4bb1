// Recent files in the real app: an opened file reaches the desktop's recent documents and
// File ▸ Open Recent, and choosing it there opens it again. The menu is read and chosen
// through the application's own D-Bus menu and action export (what a desktop shell uses).
import { execFile } from 'node:child_process';
import { existsSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { pathToFileURL } from 'node:url';
import { promisify } from 'node:util';
import { expect, test } from 'vitest';
import { freshHome, Tessel, waitFor } from './harness/app';
import { LONG, useDesktop } from './harness/document-window';

const run = promisify(execFile);

const desktop = useDesktop();

async function gdbus(objectPath: string, method: string, ...args: string[]): Promise<string> {
  const { stdout } = await run(
    'gdbus',
    ['call', '--session', '--dest', 'com.tessel.app', '--object-path', objectPath, '--method', method, ...args],
    { env: { ...process.env, ...desktop().env } },
  );
  return stdout;
}

/** The whole exported menu bar as GVariant text, every submenu and section included. */
async function menuText(): Promise<string> {
  const seen = new Set<number>();
  let pending = [0];
  let text = '';
  while (pending.length) {
    pending.forEach((group) => seen.add(group));
    text += await gdbus('/com/tessel/app/menus/menubar', 'org.gtk.Menus.Start', `[${pending.join(',')}]`);
    const groups = [...text.matchAll(/<\(uint32 (\d+), uint32 \d+\)>/g)].map((m) => Number(m[1]));
    pending = [...new Set(groups)].filter((group) => !seen.has(group));
  }
  return text;
}

test('an opened file reaches the recent documents and File ▸ Open Recent, which opens it again', async () => {
  const home = freshHome();
  const [a, b] = [join(home, 'a.md'), join(home, 'b.md')];
  writeFileSync(a, 'A\n');
  writeFileSync(b, 'B\n');
  const app = await Tessel.launch(desktop(), { home, args: [a, b] });
  try {
    await app.waitForWindows(2, LONG);
    await waitFor(async () => (await app.windows()).every((w) => w.title !== 'Untitled'), 'both files shown', LONG);

    const recentList = join(home, '.local', 'share', 'recently-used.xbel');
    // The two files open side by side and GTK writes the list in batches: either may land first.
    const listed = (file: string) => `href="${pathToFileURL(file).href}"`;
    const list = await waitFor(() => {
      const text = existsSync(recentList) ? readFileSync(recentList, 'utf8') : '';
      return text.includes(listed(a)) && text.includes(listed(b)) ? text : undefined;
    }, 'both files in the recent list', LONG);
    expect(list).toMatch(/bookmark:application name="Tessel"/);

    const menu = await waitFor(async () => {
      const text = await menuText();
      return text.includes("'b.md'") ? text : undefined;
    }, 'Open Recent listing the files', LONG);
    expect(menu).toContain("'Open Recent'");
    expect(menu).toContain(`'target': <'${pathToFileURL(a).href}'>`);

    // Close b's window, then choose b from the menu: it opens again in a window of its own.
    const bWindow = (await app.windows()).find((w) => w.title === 'b.md')!;
    await app.key(bWindow.id, 'ctrl+w');
    await app.waitForWindows(1, LONG);
    await gdbus('/com/tessel/app', 'org.gtk.Actions.Activate', 'open-recent', `[<'${pathToFileURL(b).href}'>]`, '{}');
    await app.waitForWindows(2, LONG);
    await waitFor(async () => (await app.windows()).some((w) => w.title === 'b.md'), 'b.md open again', LONG);
  } finally {
    await app.stop();
  }
}, 180_000);
