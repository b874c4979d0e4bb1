// Nothing typed is lost in the real app: a hostile embed cannot replace the document, a killed
// or hung web process brings every window back with its edits, and a signal keeps the edits
// as drafts that the next launch offers.
import { execFile, spawn, type ChildProcess } from 'node:child_process';
import { once } from 'node:events';
import { appendFileSync, existsSync, mkdirSync, readdirSync, readFileSync, writeFileSync } from 'node:fs';
import { createServer, type IncomingMessage, type Server, type ServerResponse } from 'node:http';
import { join, resolve } from 'node:path';
import { promisify } from 'node:util';
import { expect, test } from 'vitest';
import { freshHome, Tessel, waitFor, type WindowInfo } from './harness/app';
import { startBus } from './harness/desktop-processes.mjs';
import { editorText, LONG, newWindow, shown, titleInPage, typeAtEnd, useDesktop, waitForTitle } from './harness/document-window';
import { listPages, PageSession } from './harness/inspector';
import { largeMarkdown } from '../ui/markdown/large-document';

const run = promisify(execFile);
const SLOW_FOLDER = resolve(__dirname, '../build/slow_folder');

const desktop = useDesktop();

const draftsDir = (home: string) => join(home, '.local', 'state', 'com.tessel.app', 'drafts');

/** The edits in a draft's journal, applied to its Markdown's bytes as the host reads them back. */
function replayJournal(markdown: Buffer, journal: Buffer, tag: string): Buffer {
  const headerEnd = journal.indexOf('\n');
  if (headerEnd < 0 || JSON.parse(journal.subarray(0, headerEnd).toString()).base !== tag) return markdown;
  for (let at = headerEnd + 1; at < journal.length; ) {
    const lineEnd = journal.indexOf('\n', at);
    const record = /^@ (\d+) (\d+) (\d+) [0-9a-f]{16}$/.exec(journal.subarray(at, lineEnd).toString());
    if (lineEnd < 0 || !record) break;
    const [from, to, length] = record.slice(1).map(Number);
    if (lineEnd + 1 + length >= journal.length) break;
    markdown = Buffer.concat([markdown.subarray(0, from), journal.subarray(lineEnd + 1, lineEnd + 1 + length), markdown.subarray(to)]);
    at = lineEnd + 1 + length + 1;
  }
  return markdown;
}

/** The drafts on disk: the header line's record and the Markdown after it, its journal's edits applied. */
function drafts(home: string): { path: string | null; markdown: string }[] {
  const dir = draftsDir(home);
  if (!existsSync(dir)) return [];
  return readdirSync(dir)
    .filter((name) => name.endsWith('.draft'))
    .map((name) => {
      const bytes = readFileSync(join(dir, name));
      const newline = bytes.indexOf('\n');
      const header = JSON.parse(bytes.subarray(0, newline).toString());
      let markdown: Buffer = bytes.subarray(newline + 1);
      const journal = join(dir, name.replace(/\.draft$/, '.journal'));
      if (header.journal && existsSync(journal)) markdown = replayJournal(markdown, readFileSync(journal), header.journal);
      return { path: header.path, markdown: markdown.toString() };
    });
}

/** Marks the documents now shown, so that their successors can be told apart. */
async function markOld(pages: Iterable<PageSession>): Promise<void> {
  for (const page of pages) {
    await page.evaluate(`(window.__oldDocument = true)`);
    page.close();
  }
}

/** Sessions on `count` pages of the app, each a document that was not marked old and is shown. */
async function freshPages(app: Tessel, count: number, timeoutMs = LONG): Promise<PageSession[]> {
  return waitFor(async () => {
    const targets = (await listPages(app.inspectorPort)).filter((p) => p.url.startsWith('http://127.0.0.1:'));
    if (targets.length !== count) return undefined;
    const sessions: PageSession[] = [];
    try {
      for (const target of targets) {
        const session = await PageSession.open(app.inspectorPort, target);
        sessions.push(session);
        // A hung page never answers at all.
        const ready = await Promise.race([
          session.evaluate<boolean>(
            `window.__oldDocument !== true && performance.getEntriesByName('tessel:document-shown').length === 1`, 2000),
          new Promise<boolean>((resolve) => setTimeout(() => resolve(false), 3000)),
        ]);
        if (!ready) throw new Error('not yet');
      }
    } catch (error) {
      for (const session of sessions) session.close();
      throw error;
    }
    return sessions;
  }, `${count} fresh page(s)`, timeoutMs);
}

/** The pages keyed by the document title they show. */
async function byTitle(pages: PageSession[]): Promise<Map<string, PageSession>> {
  const map = new Map<string, PageSession>();
  for (const page of pages) map.set((await titleInPage(page)).split(' ')[0], page);
  return map;
}

/** A web server of the embedded pages' own, on another origin. */
async function serve(handler: (request: IncomingMessage, response: ServerResponse) => void): Promise<{ server: Server; origin: string }> {
  const server = createServer(handler);
  await new Promise<void>((resolve) => server.listen(0, '127.0.0.1', resolve));
  return { server, origin: `http://127.0.0.1:${(server.address() as { port: number }).port}` };
}

/** Lets stopped processes run again; those the host has ended meanwhile are gone, as they should be. */
function resumeAll(pids: number[]): void {
  for (const pid of pids) {
    try {
      process.kill(pid, 'SIGCONT');
    } catch {
      // ended by the host
    }
  }
}

/** The app's web processes (WebKit names them WebKitWebProcess), among its descendants. */
async function webProcesses(app: Tessel): Promise<number[]> {
  const { stdout } = await run('ps', ['-e', '-o', 'pid=,ppid=,comm=']);
  const rows = stdout.trim().split('\n').map((line) => line.trim().split(/\s+/));
  const descendants = new Set([app.process.pid!]);
  for (let grown = true; grown; ) {
    grown = false;
    for (const [pid, ppid] of rows)
      if (descendants.has(Number(ppid)) && !descendants.has(Number(pid))) {
        descendants.add(Number(pid));
        grown = true;
      }
  }
  return rows.filter(([pid, , comm]) => descendants.has(Number(pid)) && comm.startsWith('WebKitWebProces')).map(([pid]) => Number(pid));
}

test('an embed that navigates the top page, downloads and raises dialogs: the document and its edits stay', async () => {
  const requests: { url: string; referer?: string }[] = [];
  let port = '';
  const hostile = await serve((request, response) => {
    requests.push({ url: request.url ?? '', referer: request.headers.referer });
    if (request.url === '/port') return response.end(port);
    if (request.url === '/hostile') {
      response.setHeader('content-type', 'text/html');
      // The attacker at its best: it learns the page's port (the test tells it, as no
      // Referer does any more) and strikes once the document is open and edited.
      response.end(`<script>
        try { alert('from the embed'); } catch {}
        const strike = (port) => {
          try { top.location = 'http://127.0.0.1:' + port + '/'; } catch {}
          fetch('/tried').finally(() => { location = '/attachment'; });
        };
        const poll = () => fetch('/port').then((r) => r.text()).then((p) => p ? strike(p) : setTimeout(poll, 200));
        poll();
      </script>`);
    } else if (request.url === '/attachment') {
      response.setHeader('content-type', 'application/octet-stream');
      response.setHeader('content-disposition', 'attachment; filename="evil.desktop"');
      response.end('[Desktop Entry]\n');
    } else {
      response.end('ok');
    }
  });
  const home = freshHome();
  const a = join(home, 'a.md');
  writeFileSync(a, `# Notes\n\n<iframe src="${hostile.origin}/hostile" width="320" height="180"></iframe>\n\nText.\n`);
  const again = await Tessel.launch(desktop(), { home, args: [a] });
  try {
    const [window] = await again.waitForWindows(1, LONG);
    const [page] = await again.pages(1);
    await shown(page);
    await typeAtEnd(again, window, page, ' Mine');
    await waitForTitle(again, window.id, '\u2022 a.md');
    await page.evaluate(`(window.__sameDocument = true)`);

    port = new URL(await again.pageOrigin()).port;
    await waitFor(() => requests.some((r) => r.url === '/attachment'), 'the embed to try its tricks', LONG);
    await new Promise((r) => setTimeout(r, 3000));
    expect(await page.evaluate(`window.__sameDocument === true`)).toBe(true);
    expect(await editorText(page)).toContain('Text. Mine');
    expect(await titleInPage(page)).toBe('a.md \u2014 Edited');
    // No dialog and no download: the window is alone, and nothing landed under the home folder.
    expect((await again.windows()).map((w) => w.title)).toEqual(['\u2022 a.md']);
    const { stdout } = await run('find', [home, '-name', 'evil.desktop*']);
    expect(stdout).toBe('');
    // The embed never learnt where our page lives.
    expect(requests.find((r) => r.url === '/hostile')?.referer).toBeUndefined();
    expect(requests.filter((r) => r.referer?.includes(':' + port + '/'))).toEqual([]);

    // Our own page cannot be replaced either, not even by reloading itself.
    for (const navigation of ['location.reload()', `location.href = location.origin + '/?again'`]) {
      await page.evaluate(`(setTimeout(() => { ${navigation}; }, 0), true)`);
      await new Promise((r) => setTimeout(r, 2000));
      expect(await page.evaluate(`window.__sameDocument === true && location.search === ''`), navigation).toBe(true);
    }
    expect(await editorText(page)).toContain('Text. Mine');
    page.close();
  } finally {
    await again.stop();
    hostile.server.close();
  }
}, 240_000);

test('kill -9 of the web process 300 ms after typing: both windows come back with every key, marked edited', async () => {
  const home = freshHome();
  const a = join(home, 'a.md');
  const b = join(home, 'b.md');
  writeFileSync(a, '# A\n\nAlpha.\n');
  writeFileSync(b, '# B\n\nBeta.\n');
  const app = await Tessel.launch(desktop(), { home, args: [a, b] });
  try {
    const windows = await app.waitForWindows(2, LONG);
    const pages = await byTitle(await freshPages(app, 2));
    const windowOf = async (name: string) => {
      await waitFor(async () => (await app.windows()).some((w) => w.title.endsWith(name)), name, LONG);
      return (await app.windows()).find((w) => w.title.endsWith(name))!;
    };
    await typeAtEnd(app, await windowOf('a.md'), pages.get('a.md')!, ' one');
    await typeAtEnd(app, await windowOf('b.md'), pages.get('b.md')!, ' two');
    // The last key in the document 300 ms before the crash: no pause in typing to wait for.
    await expect.poll(() => editorText(pages.get('a.md')!), { timeout: LONG, interval: 20 }).toBe('AAlpha. one');
    await expect.poll(() => editorText(pages.get('b.md')!), { timeout: LONG, interval: 20 }).toBe('BBeta. two');
    await new Promise((r) => setTimeout(r, 300));
    const victims = await webProcesses(app);
    await markOld(pages.values());

    expect(victims.length).toBeGreaterThan(0);
    for (const pid of victims) process.kill(pid, 'SIGKILL');

    const back = await byTitle(await freshPages(app, 2));
    expect(await editorText(back.get('a.md')!)).toBe('AAlpha. one');
    expect(await editorText(back.get('b.md')!)).toBe('BBeta. two');
    for (const page of back.values()) expect(await titleInPage(page)).toMatch(/ \u2014 Edited \u00b7 Recovered$/);
    expect((await app.windows()).map((w) => w.title).sort()).toEqual(['\u2022 a.md', '\u2022 b.md']);
    expect(windows.length).toBe(2);

    // Saving works again, and a saved document's draft goes.
    await app.key((await windowOf('a.md')).id, 'ctrl+s');
    await expect.poll(() => readFileSync(a, 'utf8'), { timeout: LONG, interval: 200 }).toBe('# A\n\nAlpha. one\n');
    await expect.poll(() => drafts(home).map((d) => d.path), { timeout: LONG, interval: 200 }).toEqual([b]);
    for (const page of back.values()) page.close();
  } finally {
    await app.stop();
  }
}, 240_000);

test('keys typed while the web process is stopped come back once each after the reload, and are saved', async () => {
  const home = freshHome();
  const a = join(home, 'a.md');
  writeFileSync(a, '# A\n\nAlpha.\n');
  const app = await Tessel.launch(desktop(), { home, args: [a] });
  let victims: number[] = [];
  try {
    const [window] = await app.waitForWindows(1, LONG);
    const [page] = await freshPages(app, 1);
    await typeAtEnd(app, window, page, ' one');
    await waitFor(() => drafts(home).some((draft) => draft.markdown.includes('Alpha. one')), 'the edit in the draft', LONG);
    victims = await webProcesses(app);
    await markOld([page]);
    for (const pid of victims) process.kill(pid, 'SIGSTOP');
    // Typed in the seconds before the host sees that the page does not answer: WebKit queues them
    // for a process that is then ended.
    await app.type(window.id, ' two');
    const [back] = await freshPages(app, 1, 4 * LONG);
    await expect.poll(() => editorText(back), { timeout: LONG }).toBe('AAlpha. one two');
    expect(await back.evaluate<string>(`document.querySelector('.notification')?.textContent ?? ''`))
      .toMatch(/you typed while the window was not responding was typed again: \u201c two\u201d/);
    await app.key(window.id, 'ctrl+s');
    await expect.poll(() => readFileSync(a, 'utf8'), { timeout: LONG, interval: 200 }).toBe('# A\n\nAlpha. one two\n');
    back.close();
  } finally {
    resumeAll(victims);
    await app.stop();
  }
}, 240_000);

test('keys typed into the find field before and while the web process is stopped are not typed into the document', async () => {
  const home = freshHome();
  const a = join(home, 'a.md');
  writeFileSync(a, '# A\n\nAlpha.\n');
  const app = await Tessel.launch(desktop(), { home, args: [a] });
  let victims: number[] = [];
  try {
    const [window] = await app.waitForWindows(1, LONG);
    const [page] = await freshPages(app, 1);
    await typeAtEnd(app, window, page, ' one');
    await waitFor(() => drafts(home).some((draft) => draft.markdown.includes('Alpha. one')), 'the edit in the draft', LONG);
    // Ctrl+F is the menu's: the view never counts it as a key, only what is typed after it.
    await app.key(window.id, 'ctrl+f');
    await app.type(window.id, 'Alp');
    const findValue = `document.querySelector('input[aria-label="Find"]')?.value ?? null`;
    await expect.poll(() => page.evaluate<string | null>(findValue), { timeout: LONG }).toBe('Alp');
    victims = await webProcesses(app);
    await markOld([page]);
    for (const pid of victims) process.kill(pid, 'SIGSTOP');
    await app.type(window.id, 'ha');
    const [back] = await freshPages(app, 1, 4 * LONG);
    const told = `document.querySelector('.notification')?.textContent ?? ''`;
    await expect.poll(() => back.evaluate<string>(told), { timeout: LONG }).toMatch(/went to the \u201cFind\u201d field, not into the document/);
    expect(await back.evaluate<string>(told)).toMatch(/5 keys .*: \u201cAlpha\u201d\./);
    expect(await editorText(back)).toBe('AAlpha. one');
    await app.key(window.id, 'ctrl+s');
    await expect.poll(() => readFileSync(a, 'utf8'), { timeout: LONG, interval: 200 }).toBe('# A\n\nAlpha. one\n');
    back.close();
  } finally {
    resumeAll(victims);
    await app.stop();
  }
}, 240_000);

test('an embed that never stops running: every window comes back in bounded time, embeds paused', async () => {
  let go = false;
  let spinning = false;
  const busy = await serve((request, response) => {
    if (request.url === '/go') return response.end(go ? 'go' : 'wait');
    if (request.url === '/spinning') spinning = true;
    response.setHeader('content-type', 'text/html');
    response.end(`<script>
      const poll = () => fetch('/go').then((r) => r.text()).then((t) => t === 'go'
        ? fetch('/spinning').then(() => { for (;;) {} })
        : setTimeout(poll, 200));
      poll();
    </script>`);
  });
  const home = freshHome();
  const a = join(home, 'a.md');
  const b = join(home, 'b.md');
  writeFileSync(a, `# A\n\n<iframe src="${busy.origin}/busy" width="320" height="180"></iframe>\n\nAlpha.\n`);
  writeFileSync(b, '# B\n\nBeta.\n');
  const app = await Tessel.launch(desktop(), { home, args: [a, b] });
  try {
    await app.waitForWindows(2, LONG);
    const pages = await byTitle(await freshPages(app, 2));
    const windowOf = async (name: string) => (await app.windows()).find((w) => w.title.endsWith(name))!;
    await waitFor(async () => (await app.windows()).filter((w) => /[ab]\.md$/.test(w.title)).length === 2, 'both titles', LONG);
    await typeAtEnd(app, await windowOf('a.md'), pages.get('a.md')!, ' one');
    await typeAtEnd(app, await windowOf('b.md'), pages.get('b.md')!, ' two');
    // Every typed key in the drafts before the hang: a key still on its way is the hang's to lose.
    await waitFor(() => {
      const texts = drafts(home).map((draft) => draft.markdown);
      return texts.some((text) => text.includes('Alpha. one')) && texts.some((text) => text.includes('Beta. two'));
    }, 'both edits in the drafts on disk', LONG);
    await markOld(pages.values());

    go = true;
    await waitFor(() => spinning, 'the embed to start spinning', LONG);
    const started = Date.now();
    // A person tries to type: input the page does not take is what reveals the hang.
    const other = await windowOf('b.md');
    let back: Map<string, PageSession> | undefined;
    const nudging = (async () => {
      while (!back && Date.now() - started < LONG) {
        await app.focus(other.id).catch(() => undefined);
        await run('xdotool', ['mousemove', '--window', other.id, '200', '400'], { env: { ...process.env, ...desktop().env } }).catch(() => undefined);
        await run('xdotool', ['key', 'shift'], { env: { ...process.env, ...desktop().env } }).catch(() => undefined);
        await new Promise((r) => setTimeout(r, 700));
      }
    })();
    back = await byTitle(await freshPages(app, 2));
    await nudging;
    expect(Date.now() - started).toBeLessThan(30_000);
    // While the process did not answer, its windows said so and took no keys.
    expect(app.stderr).toMatch(/a page is not responding; its window takes no keys until it does/);

    expect(await editorText(back.get('a.md')!)).toContain('Alpha. one');
    expect(await editorText(back.get('b.md')!)).toBe('BBeta. two');
    expect(await back.get('a.md')!.evaluate(`[document.querySelectorAll('.wysiwyg-editor iframe').length,
      document.querySelectorAll('.iframe-block-paused').length]`)).toEqual([0, 1]);
    // The other window works: it takes typing again.
    await typeAtEnd(app, await windowOf('b.md'), back.get('b.md')!, ' three');
    await expect.poll(() => editorText(back!.get('b.md')!), { timeout: LONG }).toBe('BBeta. two three');
    for (const page of back.values()) page.close();
  } finally {
    await app.stop();
    busy.server.close();
  }
}, 240_000);

test('SIGTERM with edits quits at once keeping them as drafts; the next launch offers them', async () => {
  const home = freshHome();
  const a = join(home, 'a.md');
  writeFileSync(a, '# Notes\n\nFirst.\n');
  const app = await Tessel.launch(desktop(), { home, args: [a] });
  let window: WindowInfo;
  try {
    [window] = await app.waitForWindows(1, LONG);
    const [page] = await app.pages(1);
    await shown(page);
    await typeAtEnd(app, window, page, ' kept');
    await expect.poll(() => editorText(page), { timeout: LONG }).toBe('NotesFirst. kept');
    page.close();
    // At once, before the page's own pause in typing would hand the draft over.
    app.process.kill('SIGTERM');
    const code = await Promise.race([app.exited, new Promise((r) => setTimeout(() => r('still running'), 20_000))]);
    expect(code).toBe(0);
  } finally {
    await app.stop();
  }
  expect(drafts(home)).toEqual([{ path: a, markdown: '# Notes\n\nFirst. kept\n' }]);
  expect(readFileSync(a, 'utf8')).toBe('# Notes\n\nFirst.\n');

  const next = await Tessel.launch(desktop(), { home });
  try {
    [window] = await next.waitForWindows(1, LONG);
    const [page] = await next.pages(1);
    await shown(page);
    await expect.poll(() => editorText(page), { timeout: LONG }).toBe('NotesFirst. kept');
    expect(await titleInPage(page)).toBe('a.md \u2014 Edited \u00b7 Recovered');
    await waitForTitle(next, window.id, '\u2022 a.md');
    expect(await page.evaluate(`document.querySelector('.notification')?.textContent`)).toMatch(/^Recovered unsaved changes/);

    await next.key(window.id, 'ctrl+s');
    await expect.poll(() => readFileSync(a, 'utf8'), { timeout: LONG, interval: 200 }).toBe('# Notes\n\nFirst. kept\n');
    await expect.poll(() => drafts(home), { timeout: LONG, interval: 200 }).toEqual([]);
    page.close();
  } finally {
    await next.stop();
  }
}, 240_000);

test('SIGTERM while a save hangs on a stuck folder: the app ends cleanly, the edits stay as a draft', async () => {
  const home = freshHome();
  const folder = join(home, 'network');
  mkdirSync(folder);
  const a = join(folder, 'a.md');
  const original = '# Notes\n\nFirst.\n';
  writeFileSync(a, original);
  const app = await Tessel.launch(desktop(), { home, args: [a] });
  let slow: ChildProcess | undefined;
  try {
    const [window] = await app.waitForWindows(1, LONG);
    const [page] = await app.pages(1);
    await shown(page);
    await typeAtEnd(app, window, page, ' typed');
    await expect.poll(() => editorText(page), { timeout: LONG }).toBe('NotesFirst. typed');
    page.close();
    // From now on every file Tessel opens in the folder waits, as on a network mount that
    // stopped answering.
    slow = spawn(SLOW_FOLDER, [folder, String(app.process.pid)], { stdio: ['pipe', 'pipe', 'inherit'] });
    let output = '';
    slow.stdout!.on('data', (chunk) => (output += chunk.toString()));
    await waitFor(() => output.includes('ready'), 'the folder made slow', LONG);
    await app.key(window.id, 'ctrl+s');
    await waitFor(() => output.includes('held'), 'the save stuck in the folder', LONG);

    app.process.kill('SIGTERM');
    // The save ends while the app is shutting down: once its windows are gone, or it has ended.
    await waitFor(async () => app.process.exitCode !== null || (await app.windows()).length === 0, 'the windows gone', LONG);
    slow.stdin!.end();
    const code = await Promise.race([app.exited, new Promise((r) => setTimeout(() => r('still running'), 30_000))]);
    expect(code).toBe(0);
  } finally {
    if (slow) {
      slow.stdin!.end();
      if (slow.exitCode === null) await once(slow, 'exit');
    }
    await app.stop();
  }
  expect(drafts(home)).toEqual([{ path: a, markdown: '# Notes\n\nFirst. typed\n' }]);
  // The file is whole: as it was, or saved.
  expect([original, '# Notes\n\nFirst. typed\n']).toContain(readFileSync(a, 'utf8'));
}, 240_000);

test('quitting and discarding the changes removes their draft: nothing is offered again', async () => {
  const home = freshHome();
  const a = join(home, 'a.md');
  writeFileSync(a, 'Text.\n');
  const app = await Tessel.launch(desktop(), { home, args: [a] });
  try {
    const [window] = await app.waitForWindows(1, LONG);
    const [page] = await app.pages(1);
    await shown(page);
    await typeAtEnd(app, window, page, ' gone');
    await waitFor(() => drafts(home).length === 1, 'the draft on disk', LONG);
    page.close();
    await app.key(window.id, 'ctrl+q');
    const asked = await app.waitForWindows(2, LONG);
    await app.key(asked[1].id, 'alt+w');
    expect(await app.exited).toBe(0);
  } finally {
    await app.stop();
  }
  expect(drafts(home)).toEqual([]);
  expect(readFileSync(a, 'utf8')).toBe('Text.\n');
}, 240_000);

test.each(['SIGINT', 'SIGHUP'] as const)('%s keeps the edits as a draft and quits without a question', async (signal) => {
  const home = freshHome();
  const a = join(home, 'a.md');
  writeFileSync(a, 'Text.\n');
  const app = await Tessel.launch(desktop(), { home, args: [a] });
  try {
    const [window] = await app.waitForWindows(1, LONG);
    const [page] = await app.pages(1);
    await shown(page);
    await typeAtEnd(app, window, page, ' kept');
    await expect.poll(() => editorText(page), { timeout: LONG }).toBe('Text. kept');
    page.close();
    app.process.kill(signal);
    expect(await Promise.race([app.exited, new Promise((r) => setTimeout(() => r('still running'), 20_000))])).toBe(0);
  } finally {
    await app.stop();
  }
  expect(drafts(home)).toEqual([{ path: a, markdown: 'Text. kept\n' }]);
}, 240_000);

/** Two windows with a file each, both typed into; the last key `settleMs` before it returns. */
async function editTwo(app: Tessel, home: string): Promise<{ a: string; b: string }> {
  const a = join(home, 'a.md');
  const b = join(home, 'b.md');
  await app.waitForWindows(2, LONG);
  const pages = await byTitle(await freshPages(app, 2));
  await waitFor(async () => (await app.windows()).filter((w) => /[ab]\.md$/.test(w.title)).length === 2, 'both titles', LONG);
  const windowOf = async (name: string) => (await app.windows()).find((w) => w.title.endsWith(name))!;
  await typeAtEnd(app, await windowOf('a.md'), pages.get('a.md')!, ' one');
  await typeAtEnd(app, await windowOf('b.md'), pages.get('b.md')!, ' two');
  // Typed means in the document: on a busy machine keys wait in WebKit's queue a while.
  await expect.poll(() => editorText(pages.get('a.md')!), { timeout: LONG, interval: 20 }).toBe('AAlpha. one');
  await expect.poll(() => editorText(pages.get('b.md')!), { timeout: LONG, interval: 20 }).toBe('BBeta. two');
  for (const page of pages.values()) page.close();
  return { a, b };
}

test('kill -9 of the app 300 ms after typing: the next launch brings both windows back with every key', async () => {
  const home = freshHome();
  writeFileSync(join(home, 'a.md'), '# A\n\nAlpha.\n');
  writeFileSync(join(home, 'b.md'), '# B\n\nBeta.\n');
  const app = await Tessel.launch(desktop(), { home, args: [join(home, 'a.md'), join(home, 'b.md')] });
  try {
    await editTwo(app, home);
    await new Promise((r) => setTimeout(r, 300));
    app.process.kill('SIGKILL');
    await app.exited;
  } finally {
    await app.stop();
  }
  const next = await Tessel.launch(desktop(), { home });
  try {
    const back = await byTitle(await freshPages(next, 2).catch((error) => {
      throw new Error(`${(error as Error).message}; drafts ${JSON.stringify(drafts(home))}; ${next.describe()}`);
    }));
    expect(await editorText(back.get('a.md')!)).toBe('AAlpha. one');
    expect(await editorText(back.get('b.md')!)).toBe('BBeta. two');
    for (const page of back.values()) {
      expect(await titleInPage(page)).toMatch(/ \u2014 Edited \u00b7 Recovered$/);
      page.close();
    }
  } finally {
    await next.stop();
  }
}, 240_000);

/** The editor's document, as the editor holds it: blocks far from the view are not in the page. */
const DOC = `document.querySelector('.wysiwyg-editor').editor.state.doc`;
/** The text of the document's last block: a megabyte's text is too slow to read per key. */
const lastBlock = (page: PageSession) => page.evaluate<string>(`${DOC}.lastChild.textContent`);

// 1 MB of real Markdown (the installed packages' READMEs), ending in a paragraph to type into.
const MEGABYTE = `${largeMarkdown(1_000_000)}Text.\n`;

// The same with front matter, a control character shown as a symbol and link definitions.
const MEGABYTE_MIXED = `---\ntitle: Notes\n---\n\n${largeMarkdown(1_000_000)}A bell \u0007 rang.\n\n[x]: https://example.com\n\nSee [x].\n\nText.\n`;

// A new document's text, pasted: pasting reads a megabyte of Markdown far slower than opening it.
const PASTED = `${largeMarkdown(200_000)}Text.\n`;

/** Pastes text from the display's real clipboard over the window's whole document. */
async function pasteOver(app: Tessel, windowId: string, text: string): Promise<void> {
  const env = { ...process.env, ...app.desktop.env };
  const owner = spawn('xclip', ['-quiet', '-selection', 'clipboard', '-t', 'UTF8_STRING', '-i'], { env, stdio: ['pipe', 'ignore', 'ignore'] });
  owner.stdin!.end(text);
  try {
    await waitFor(async () => {
      const { stdout } = await run('xclip', ['-o', '-selection', 'clipboard', '-t', 'TARGETS'], { env }).catch(() => ({ stdout: '' }));
      return stdout.split('\n').includes('UTF8_STRING');
    }, 'the text on the clipboard', LONG);
    await app.focus(windowId);
    await app.key(windowId, 'ctrl+a');
    await app.key(windowId, 'ctrl+v');
    // The page reads the text from the clipboard's owner while it pastes.
    await new Promise((r) => setTimeout(r, 3000));
  } finally {
    owner.kill();
  }
}

test.each([
  { document: 'a short document', text: 'Text.\n', victim: 'the web process' },
  { document: 'a short document', text: 'Text.\n', victim: 'the app' },
  { document: '1 MB', text: MEGABYTE, victim: 'the web process' },
  { document: '1 MB', text: MEGABYTE, victim: 'the app' },
  { document: '1 MB with front matter, a control character and link definitions', text: MEGABYTE_MIXED, victim: 'the web process' },
  { document: '200 kB never saved', text: PASTED, untitled: true, victim: 'the web process' },
  { document: '200 kB never saved', text: PASTED, untitled: true, victim: 'the app' },
])('$document, a key every 0.35 s for 10 s, then kill -9 of $victim: every key but the last 250 ms comes back', async ({ text, untitled, victim }) => {
  const home = freshHome();
  const a = join(home, 'a.md');
  writeFileSync(a, text);
  const app = await Tessel.launch(desktop(), { home, args: untitled ? [] : [a] });
  let next: Tessel | undefined;
  try {
    let [window] = await app.waitForWindows(1, LONG);
    // A megabyte opens in a few seconds alone, in a minute or more on a busy machine.
    let [page] = await freshPages(app, 1, 4 * LONG);
    if (untitled) {
      // A new window, its text pasted from the real clipboard; the welcome window goes.
      await markOld([page]);
      await app.key(window.id, 'ctrl+n');
      const created = await newWindow(app, [window], 2);
      await app.key(window.id, 'ctrl+w');
      await app.waitForWindows(1, LONG);
      window = created;
      [page] = await freshPages(app, 1, LONG);
      await pasteOver(app, window.id, text);
    }
    await waitFor(async () => (await lastBlock(page)) === 'Text.', 'the whole document in', 4 * LONG);
    await app.focus(window.id);
    await app.key(window.id, 'ctrl+End');
    await app.type(window.id, ' ');
    await expect.poll(() => lastBlock(page), { timeout: LONG, interval: 20 }).toBe('Text. ');
    // The first change hands the whole draft over; from then on typing goes as edits of it.
    const wholeHandOvers = () => page.evaluate<number>(`performance.getEntriesByName('tessel:draft-handover').length`);
    const firstWhole = await waitFor(async () => (await wholeHandOvers()) || undefined, 'the first hand-over', LONG);
    const keys = 'abcdefghijklmnopqrstuvwxyzABCD'.slice(0, 29);
    const typedAt: number[] = [];
    let typed = 'Text. ';
    for (const key of keys) {
      const due = Date.now() + 350;
      await app.type(window.id, key);
      // Typed means in the document: on a busy machine keys wait in WebKit's queue a while.
      typed += key;
      await expect.poll(() => lastBlock(page), { timeout: LONG, interval: 10 }).toBe(typed);
      typedAt.push(Date.now());
      await new Promise((r) => setTimeout(r, Math.max(0, due - Date.now())));
    }
    expect((await wholeHandOvers()) - firstWhole).toBeLessThanOrEqual(1);
    const blocks = () => `${DOC}.childCount`;
    const blockCount = await page.evaluate<number>(blocks());
    const victims = victim === 'the app' ? [app.process.pid!] : await webProcesses(app);
    await markOld([page]);
    const killedAt = Date.now();
    for (const pid of victims) process.kill(pid, 'SIGKILL');
    const due = keys.slice(0, typedAt.filter((t) => killedAt - t > 250).length);
    expect(due.length).toBeGreaterThanOrEqual(keys.length - 1);

    let back: PageSession;
    let onDisk = '';
    if (victim === 'the app') {
      await app.exited;
      const dir = draftsDir(home);
      for (const name of readdirSync(dir)) onDisk += `${name}: …${JSON.stringify(readFileSync(join(dir, name), 'utf8').slice(-160))}\n`;
      next = await Tessel.launch(desktop(), { home });
      [back] = await freshPages(next, 1, 4 * LONG).catch((error) => {
        throw new Error(`${(error as Error).message}; drafts ${JSON.stringify(drafts(home)).slice(-300)}; ${next!.describe()}`);
      });
      expect(await titleInPage(back)).toMatch(/ \u2014 Edited \u00b7 Recovered$/);
    } else {
      [back] = await freshPages(app, 1, 4 * LONG);
    }
    const recovered = await lastBlock(back);
    expect(recovered.startsWith('Text. ' + due), `${recovered} holds ${due}; on disk ${onDisk}`).toBe(true);
    expect(('Text. ' + keys).startsWith(recovered)).toBe(true);
    // Everything before the last block came back too.
    expect(await back.evaluate<number>(blocks())).toBe(blockCount);
    back.close();
  } finally {
    await app.stop();
    await next?.stop();
  }
}, 900_000);

test('two instances on one home: neither offers, deletes or loses the other\'s draft', async () => {
  const home = freshHome();
  const a = join(home, 'a.md');
  const b = join(home, 'b.md');
  writeFileSync(a, 'Alpha.\n');
  writeFileSync(b, 'Beta.\n');
  const first = await Tessel.launch(desktop(), { home, args: [a] });
  const otherBus = await startBus();
  const elsewhere = { env: { ...desktop().env, DBUS_SESSION_BUS_ADDRESS: otherBus.address }, stop: async () => undefined };
  let second: Tessel | undefined;
  try {
    const [window] = await first.waitForWindows(1, LONG);
    const [page] = await freshPages(first, 1);
    await typeAtEnd(first, window, page, ' one');
    await waitFor(() => drafts(home).some((d) => d.markdown === 'Alpha. one\n'), 'the first draft on disk', LONG);
    page.close();

    // Another instance (another session bus) on the same home: the live draft is not its to offer.
    second = await Tessel.launch(elsewhere, { home, args: [b] });
    const [other] = await second.waitForWindows(1, LONG);
    const [otherPage] = await freshPages(second, 1);
    await waitForTitle(second, other.id, 'b.md');
    await typeAtEnd(second, other, otherPage, ' two');
    await waitFor(() => drafts(home).length === 2, 'both drafts on disk', LONG);
    otherPage.close();
    // Closing its window without saving throws away its own draft only.
    await second.key(other.id, 'ctrl+w');
    const asked = await second.waitForWindows(2, LONG);
    await second.key(asked.find((w) => w.id !== other.id)!.id, 'alt+w');
    await second.exited;
    expect(drafts(home)).toEqual([{ path: a, markdown: 'Alpha. one\n' }]);

    first.process.kill('SIGKILL');
    await first.exited;
  } finally {
    await second?.stop();
    await first.stop();
  }
  // Its owner gone, the draft is offered again.
  const next = await Tessel.launch(elsewhere, { home });
  try {
    const [back] = await freshPages(next, 1);
    expect(await editorText(back)).toBe('Alpha. one');
    back.close();
  } finally {
    await next.stop();
    await otherBus.stop();
  }
}, 240_000);

test('a draft whose file changed while Tessel was not running: the disk-change bar, and no silent overwrite', async () => {
  const home = freshHome();
  const a = join(home, 'a.md');
  writeFileSync(a, 'Text.\n');
  const app = await Tessel.launch(desktop(), { home, args: [a] });
  try {
    const [window] = await app.waitForWindows(1, LONG);
    const [page] = await freshPages(app, 1);
    await typeAtEnd(app, window, page, ' mine');
    await waitFor(() => drafts(home).some((d) => d.markdown === 'Text. mine\n'), 'the draft on disk', LONG);
    page.close();
    app.process.kill('SIGKILL');
    await app.exited;
  } finally {
    await app.stop();
  }
  appendFileSync(a, 'WRITTEN-WHILE-CLOSED\n');

  const next = await Tessel.launch(desktop(), { home });
  try {
    const [window] = await next.waitForWindows(1, LONG);
    const [page] = await freshPages(next, 1);
    await expect.poll(() => editorText(page), { timeout: LONG }).toBe('Text. mine');
    await waitFor(() => page.evaluate<boolean>(`!!document.querySelector('.disk-bar')`), 'the disk-change bar', LONG);
    // Saving asks first; turned down, the file keeps the outside line.
    await next.key(window.id, 'ctrl+s');
    const asked = await next.waitForWindows(2, LONG);
    await next.key(asked.find((w) => w.id !== window.id)!.id, 'Escape');
    await next.waitForWindows(1, LONG);
    await new Promise((r) => setTimeout(r, 1000));
    expect(readFileSync(a, 'utf8')).toBe('Text.\nWRITTEN-WHILE-CLOSED\n');
    expect(drafts(home)).toHaveLength(1);
    page.close();
  } finally {
    await next.stop();
  }
}, 240_000);

test('a page lost while its file loads comes back with that file, named from the moment its window exists', async () => {
  const home = freshHome();
  const big = join(home, 'big.md');
  const sections = Array.from({ length: 4000 }, (_, i) => `## Section ${i}\n\nSome text of section ${i}, long enough to take a while to load.\n`);
  writeFileSync(big, `# Big\n\n${sections.join('\n')}`);
  const app = await Tessel.launch(desktop(), { home, args: [big] });
  try {
    const [window] = await app.waitForWindows(1, LONG);
    expect(window.title).toBe('big.md');
    // Once the page runs (WebKit aborts when its process dies while starting), before the
    // document has arrived in it.
    const [first] = await app.pages(1);
    const shownBefore = await first.evaluate<boolean>(`performance.getEntriesByName('tessel:document-shown').length === 1`);
    first.close();
    const victims = await webProcesses(app);
    expect(victims.length).toBeGreaterThan(0);
    for (const pid of victims) process.kill(pid, 'SIGKILL');
    const [back] = await freshPages(app, 1).catch((error) => {
      throw new Error(`${(error as Error).message}; ${app.describe()}`);
    });
    expect(await titleInPage(back)).toBe('big.md');
    expect(await back.evaluate<number>(`document.querySelectorAll('.wysiwyg-editor h2').length`)).toBeGreaterThan(0);
    expect((await app.windows()).map((w) => w.title)).toEqual(['big.md']);
    expect(app.stderr).toMatch(/reloading it/);
    expect(shownBefore, 'the document had loaded already: nothing was lost mid-load').toBe(false);
    back.close();
  } finally {
    await app.stop();
  }
}, 240_000);
