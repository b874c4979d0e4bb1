// Many windows in one web process, started the way a user starts them: nothing set in the
// environment, the first launch from a terminal and the later ones forwarded to it by a second
// launch, a few seconds apart so that each new page joins a web process that is already drawing.
import { writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { expect, test } from 'vitest';
import { freshHome, Tessel, waitFor } from './harness/app';
import { editorText, LONG, shown, titleInPage, useDesktop } from './harness/document-window';

const desktop = useDesktop();

const pause = (ms: number) => new Promise((resolve) => setTimeout(resolve, ms));

test('three files opened 5 s apart, then ten windows: no page is lost and each shows its own file', async () => {
  const home = freshHome();
  const files = Array.from({ length: 10 }, (_, i) => {
    const file = join(home, `note-${i + 1}.md`);
    writeFileSync(file, `# Note ${i + 1}\n\nWhat note ${i + 1} says.\n`);
    return file;
  });
  const names = files.map((_, i) => `note-${i + 1}.md`);

  const app = await Tessel.launch(desktop(), { home, args: [files[0]] });
  try {
    await app.waitForWindows(1, LONG);
    // The second and third launches come while the first window is drawing: the moment the
    // shared web process used to fail.
    for (const index of [1, 2]) {
      await pause(5000);
      expect((await app.launchAgain([files[index]])).code).toBe(0);
      await app.waitForWindows(index + 1, LONG);
    }
    await pause(5000);
    expect((await app.launchAgain(files.slice(3))).code).toBe(0);
    await app.waitForWindows(10, LONG);

    let titles: string[] = [];
    await waitFor(async () => {
      titles = (await app.windows()).map((w) => w.title).sort();
      return titles.join() === [...names].sort().join();
    }, 'every window titled with its file', 120_000).catch((error: Error) => {
      throw new Error(`${error.message}; titles ${JSON.stringify(titles)}; ${app.describe()}`);
    });
    const pages = await app.pages(10);
    try {
      const seen: string[] = [];
      for (const page of pages) {
        await shown(page);
        const title = await titleInPage(page);
        const number = /^note-(\d+)\.md/.exec(title)?.[1];
        expect(number, `a page titled "${title}"`).toBeDefined();
        expect(await editorText(page)).toBe(`Note ${number}What note ${number} says.`);
        seen.push(title);
      }
      expect(seen.sort()).toEqual([...names].sort());
    } finally {
      for (const page of pages) page.close();
    }
  } finally {
    await app.stop();
  }
  expect(app.stderr).not.toMatch(/ended unexpectedly|stopped answering/);
}, 300_000);
