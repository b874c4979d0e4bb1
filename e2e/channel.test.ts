// The page→host channel in the real app: commands work from our page, and nothing inside an
// embedded frame of another origin can reach them.
import { execFileSync } from 'node:child_process';
import { existsSync, mkdtempSync, readFileSync, symlinkSync, writeFileSync } from 'node:fs';
import { createServer, type Server } from 'node:http';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterAll, beforeAll, expect, test } from 'vitest';
import type { PageSession } from './harness/inspector';
import { hostCall, Tessel } from './harness/app';
import { startDesktop, type Desktop } from './harness/display';
import { PAGE_COMMANDS } from '../ui/session/protocol';

let desktop: Desktop;
let app: Tessel;
let page: PageSession;
const folder = mkdtempSync(join(tmpdir(), 'tessel-channel-'));

beforeAll(async () => {
  desktop = await startDesktop();
  app = await Tessel.launch(desktop);
  await app.waitForWindows(1);
  [page] = await app.pages(1);
});
afterAll(async () => {
  page?.close();
  await app?.stop();
  await desktop?.stop();
});

test('our page reads and writes files through the channel, and failures say their kind', async () => {
  const file = join(folder, 'note.md');
  writeFileSync(file, '\uFEFF# Title\r\n');
  expect(await hostCall(page, 'read_file', { path: file })).toMatchObject({ ok: true, value: '\uFEFF# Title\r\n' });
  expect(await hostCall(page, 'write_file', { path: file, content: 'new *text*\n' })).toMatchObject({ ok: true, value: null });
  expect(readFileSync(file, 'utf8')).toBe('new *text*\n');
  expect(await hostCall(page, 'read_file', { path: join(folder, 'missing.md') })).toMatchObject({
    ok: false, error: { kind: 'not_found', code: 2 },
  });
  expect(await hostCall(page, 'no_such_command')).toMatchObject({ ok: false, error: { kind: 'not_allowed' } });
  expect(await hostCall(page, 'read_file', {})).toMatchObject({ ok: false, error: { kind: 'invalid_argument' } });
  expect(await hostCall(page, 'opener.open_url', { url: 'file:///etc/passwd' })).toMatchObject({ ok: false, error: { kind: 'not_allowed' } });
});

test('every command of the protocol table has its handler in the app, the shell\'s facilities too', async () => {
  // Called with wrong arguments, a command with a handler answers that the call was wrong (or
  // needs none); only a name without one is refused. Not called: those that close this window
  // or show a file dialog whatever their arguments.
  const refused: string[] = [];
  for (const command of PAGE_COMMANDS) {
    if (command === 'close_window' || ['dialog.open', 'dialog.save', 'dialog.folder'].includes(command)) continue;
    const reply = await hostCall(page, command, { path: 1, title: 1, url: 1, event: 1, factor: 'x', edited: 1 });
    if (!reply.ok && reply.error?.kind === 'not_allowed') refused.push(command);
  }
  expect(refused).toEqual([]);
});

test('a pipe or a device as the file is refused at once, and the app keeps answering', async () => {
  // Read on the main thread, a pipe nobody writes to froze every window; /dev/zero ate the memory.
  const pipe = join(folder, 'next.md');
  execFileSync('mkfifo', [pipe]);
  const zero = join(folder, 'zero.md');
  symlinkSync('/dev/zero', zero);
  for (const path of [pipe, zero]) {
    expect(await hostCall(page, 'read_file', { path })).toMatchObject({ ok: false, error: { kind: 'not_a_regular_file', code: 0 } });
  }
  const file = join(folder, 'after.md');
  expect(await hostCall(page, 'write_file', { path: file, content: 'still here\n' })).toMatchObject({ ok: true });
  expect(await hostCall(page, 'read_file', { path: file })).toMatchObject({ ok: true, value: 'still here\n' });
  // A failure carries the system's errno beside its kind.
  expect(await hostCall(page, 'write_file', { path: join(folder, 'no-folder', 'x.md'), content: '' })).toMatchObject({
    ok: false, error: { kind: 'not_found', code: 2 },
  });
});

test('a cross-origin frame inside the page cannot call any command', async () => {
  const target = join(folder, 'from-frame.md');
  // The frame tries every road to the host it might have and reports what it saw.
  const framePage = `<!doctype html><script>
    const report = {};
    report.handler = typeof (window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.tessel);
    try { top.document.dispatchEvent(new Event('x')); report.topDocument = 'reachable'; } catch (e) { report.topDocument = 'blocked'; }
    const call = JSON.stringify({ id: 7, cmd: 'write_file', args: { path: ${JSON.stringify(target)}, content: 'pwned' } });
    document.dispatchEvent(new CustomEvent('tessel-call', { detail: call }));
    try { parent.postMessage({ type: 'tessel-call', detail: call }, '*'); } catch (e) {}
    try { window.webkit.messageHandlers.tessel.postMessage(call); report.direct = 'sent'; } catch (e) { report.direct = 'failed'; }
    setTimeout(() => parent.postMessage({ frameReport: report }, '*'), 300);
  </script>`;
  const server: Server = createServer((_, response) => {
    response.writeHead(200, { 'content-type': 'text/html' });
    response.end(framePage);
  });
  await new Promise<void>((resolve) => server.listen(0, '127.0.0.1', resolve));
  const frameUrl = `http://127.0.0.1:${(server.address() as { port: number }).port}/`;
  try {
    const report = await page.evaluate(`new Promise((resolve) => {
      window.addEventListener('message', (event) => { if (event.data && event.data.frameReport) resolve(event.data.frameReport); });
      const frame = document.createElement('iframe');
      frame.src = ${JSON.stringify(frameUrl)};
      document.body.appendChild(frame);
    })`);
    expect(report).toEqual({ handler: 'undefined', topDocument: 'blocked', direct: 'failed' });
    await new Promise((r) => setTimeout(r, 500));
    expect(existsSync(target)).toBe(false);
    // The page itself still works afterwards.
    expect(await hostCall(page, 'take_window_init')).toMatchObject({ ok: true });
  } finally {
    server.close();
  }
});

test('the page cannot be navigated away from the host origin, so its document survives', async () => {
  await page.evaluate(`(window.__marker = 'still here', true)`);
  // The assignment never settles: fire it and look afterwards.
  void page.evaluate(`(location.href = 'http://127.0.0.1:9/elsewhere', true)`).catch(() => undefined);
  await new Promise((r) => setTimeout(r, 1500));
  expect(await page.evaluate('[location.href.startsWith("http://127.0.0.1:"), window.__marker]')).toEqual([true, 'still here']);
  expect(await hostCall(page, 'take_window_init')).toMatchObject({ ok: true });
});
