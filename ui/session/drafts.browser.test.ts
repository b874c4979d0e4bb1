// The page's side of the drafts journal and of recovery, in chromium against the stand-in
// host (ui/testing/stand-in-host.ts).
import type { Page } from 'playwright-core';
import { describe, expect, test } from 'vitest';
import { useSessionPages } from '../testing/session-browser';

const { openSession } = useSessionPages();

const FILE = { '/docs/a.md': '# A\n\nText\n' };

const calls = (page: Page, cmd: string) => page.evaluate((name) => window.host.callsOf(name), cmd);
const flushDraft = (page: Page) => page.evaluate(() => window.host.emit('flush-draft', null));
const menu = (page: Page, command: string) => page.evaluate((c) => window.host.emit('menu-command', c), command);
const pause = (ms: number) => new Promise((resolve) => setTimeout(resolve, ms));

async function typeText(page: Page, text: string): Promise<void> {
  await page.evaluate(() =>
    (document.querySelector('.wysiwyg-editor') as unknown as { editor: { commands: { focus(at: string): void } } }).editor.commands.focus('end'),
  );
  await page.waitForFunction(() => document.activeElement?.classList.contains('wysiwyg-editor'));
  await page.keyboard.type(text);
}

describe('the drafts journal', () => {
  test('steady typing is handed over as it goes, as edits of the draft; saving clears it', async () => {
    const { page, close } = await openSession({ init: { kind: 'file', path: '/docs/a.md' }, files: FILE });
    await typeText(page, ' ');
    await expect.poll(() => page.evaluate(() => window.host.draft())).toMatch(/^# A\n\nText/);
    // A key every 60 ms for over a second: with a timer that restarts on every change,
    // nothing would be handed over until the typing stops.
    const typed = 'abcdefghijklmnopqrst';
    const during: (string | null)[] = [];
    for (const key of typed) {
      await page.keyboard.type(key);
      during.push(await page.evaluate(() => window.host.draft()));
      await pause(60);
    }
    const edits = await calls(page, 'edit_draft');
    expect(edits.length).toBeGreaterThan(3);
    expect(edits.length).toBeLessThanOrEqual(typed.length); // keys closer than 100 ms share one
    // Each edit carries the changed block, not the document.
    expect(edits.every((edit) => String(edit.text).startsWith('Text ') && !String(edit.text).includes('# A'))).toBe(true);
    // What the host held while typing went on was never more than a few keys behind.
    expect(during.at(-1)).toMatch(/^# A\n\nText abcdefghijklmno/);
    await expect.poll(() => page.evaluate(() => window.host.draft())).toBe(`# A\n\nText ${typed}\n`);
    // Once typing pauses, the whole draft goes once more, then nothing while nothing changes.
    // It says it holds every key typed, and where the caret was: the host types again only what came after.
    await expect.poll(() => calls(page, 'save_draft').then((all) => all.at(-1)), { timeout: 5000 }).toEqual({
      markdown: `# A\n\nText ${typed}\n`,
      path: '/docs/a.md',
      keys: typed.length + 1,
      caret: 3 + 1 + `Text ${typed}`.length, // past the heading and into the paragraph
      before: `Text ${typed}`,
    });
    const settled = (await calls(page, 'save_draft')).length + (await calls(page, 'edit_draft')).length;
    await pause(2500);
    expect((await calls(page, 'save_draft')).length + (await calls(page, 'edit_draft')).length).toBe(settled);

    await menu(page, 'save');
    await expect.poll(() => calls(page, 'clear_draft')).toHaveLength(1);
    expect(await page.evaluate(() => window.host.files['/docs/a.md'])).toBe(`# A\n\nText ${typed}\n`);
    await close();
  });

  test('the host asking hands it over at once, from an edited document only', async () => {
    const { page, close } = await openSession({ init: { kind: 'file', path: '/docs/a.md' }, files: FILE });
    expect(await flushDraft(page)).toBe(true); // unedited: nothing goes, as the first hand-over below shows

    await typeText(page, '!');
    await flushDraft(page);
    await expect.poll(() => calls(page, 'save_draft'), { timeout: 500 }).toMatchObject([{ markdown: '# A\n\nText!\n', path: '/docs/a.md' }]);
    await flushDraft(page); // unchanged, but the host is waiting for an answer
    await expect.poll(() => calls(page, 'save_draft'), { timeout: 500 }).toHaveLength(2);
    // The next change's write: a hand-over still pending from before would have gone ahead of it.
    await typeText(page, '?');
    await expect.poll(() => page.evaluate(() => window.host.draft())).toBe('# A\n\nText!?\n');
    expect((await calls(page, 'save_draft')).filter((call) => call.markdown === '# A\n\nText!\n')).toHaveLength(2);
    await close();
  });
});

describe('a recovered window', () => {
  test.each([
    {
      reason: 'crashed',
      toast: 'The page stopped unexpectedly and was reloaded. Your unsaved changes were recovered.',
    },
    { reason: 'left-behind', toast: 'Recovered unsaved changes from a session that did not end normally.' },
  ])('$reason: its draft, marked edited and recovered, saved to its file', async ({ reason, toast }) => {
    const { page, close } = await openSession({
      init: { kind: 'recovered', path: '/docs/a.md', markdown: '# A\n\nChanged\n', reason },
      files: FILE,
    });
    await expect.poll(() => page.locator('.titlebar-title').textContent()).toBe('a.md \u2014 Edited \u00b7 Recovered');
    expect(await page.locator('.wysiwyg-editor').textContent()).toBe('AChanged');
    expect(await page.locator('.notification').textContent()).toBe(toast);
    expect((await calls(page, 'set_document_edited')).at(-1)).toEqual({ edited: true });
    // The host holds this draft already: the first write is the next change's, never the draft again.
    await typeText(page, '!');
    await expect.poll(() => page.evaluate(() => window.host.draft())).toBe('# A\n\nChanged!\n');
    expect(await calls(page, 'save_draft')).toMatchObject([{ markdown: '# A\n\nChanged!\n', path: '/docs/a.md' }]);

    await menu(page, 'save');
    await expect.poll(() => page.locator('.titlebar-title').textContent()).toBe('a.md');
    expect(await page.evaluate(() => window.host.files['/docs/a.md'])).toBe('# A\n\nChanged!\n');
    expect(await calls(page, 'clear_draft')).toHaveLength(1);
    await close();
  });

  test('a draft whose file changed on disk meanwhile: the disk-change bar, and saving asks first', async () => {
    const { page, close } = await openSession({
      init: { kind: 'recovered', path: '/docs/a.md', markdown: '# A\n\nMine\n', reason: 'left-behind', file_changed: true },
      files: { '/docs/a.md': '# A\n\nText\n\nWRITTEN-WHILE-CLOSED\n' },
    });
    await expect.poll(() => page.locator('.disk-bar').count()).toBe(1);
    expect(await page.locator('.wysiwyg-editor').textContent()).toBe('AMine');
    await menu(page, 'save');
    await expect.poll(() => calls(page, 'dialog.confirm')).toHaveLength(1); // the stand-in answers "no"
    expect(await page.evaluate(() => window.host.files['/docs/a.md'])).toBe('# A\n\nText\n\nWRITTEN-WHILE-CLOSED\n');

    await page.locator('.disk-bar-btn', { hasText: 'Keep Mine' }).click();
    await menu(page, 'save');
    await expect.poll(() => page.evaluate(() => window.host.files['/docs/a.md'])).toBe('# A\n\nMine\n');
    expect(await calls(page, 'dialog.confirm')).toHaveLength(1);
    await close();
  });

  test('a draft whose file is as it was: no bar, and a later outside change is noticed', async () => {
    const { page, close } = await openSession({
      init: { kind: 'recovered', path: '/docs/a.md', markdown: '# A\n\nMine\n', reason: 'left-behind' },
      files: FILE,
    });
    await expect.poll(() => page.locator('.titlebar-title').textContent()).toBe('a.md \u2014 Edited \u00b7 Recovered');
    await pause(300);
    expect(await page.locator('.disk-bar').count()).toBe(0);
    await page.evaluate(() => {
      window.host.files['/docs/a.md'] = '# A\n\nOutside\n';
      window.host.emit('file-changed', null);
    });
    await expect.poll(() => page.locator('.disk-bar').count()).toBe(1);
    await close();
  });

  test('a draft too large to open: the file is shown and the kept draft named', async () => {
    const { page, close } = await openSession({
      init: { kind: 'recovered', path: '/docs/a.md', markdown: null, reason: 'left-behind', draft_too_large: '/state/drafts/x.draft' },
      files: FILE,
    });
    await expect.poll(() => page.locator('.notification').textContent()).toBe(
      'Unsaved changes from an earlier session are too large to open. They are kept in /state/drafts/x.draft.',
    );
    expect(await page.locator('.wysiwyg-editor').textContent()).toBe('AText');
    expect(await page.locator('.titlebar-title').textContent()).toBe('a.md');
    await close();
  });

  test('a hang: embeds wait for a click, and a document without changes comes back from its file', async () => {
    const embed = '# A\n\n<iframe src="https://v.example/e" width="320" height="180"></iframe>\n';
    const { page, close } = await openSession({
      init: { kind: 'recovered', path: '/docs/a.md', markdown: null, reason: 'unresponsive' },
      files: { '/docs/a.md': embed },
    });
    await expect.poll(() => page.locator('.iframe-block-paused').count()).toBe(1);
    expect(await page.locator('.wysiwyg-editor iframe').count()).toBe(0);
    expect(await page.locator('.titlebar-title').textContent()).toBe('a.md');
    expect(await page.locator('.notification').textContent()).toBe(
      'The page stopped responding and was reloaded. Embeds are paused until clicked.',
    );
    await page.locator('.iframe-block-paused').click();
    expect(await page.locator('.wysiwyg-editor iframe').getAttribute('sandbox')).toBe(
      'allow-scripts allow-same-origin allow-popups allow-popups-to-escape-sandbox',
    );
    expect(await page.locator('.titlebar-title').textContent()).toBe('a.md'); // loading it is not an edit
    await close();
  });
});
