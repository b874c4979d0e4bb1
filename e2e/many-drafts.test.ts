// Many drafts left behind (a crash with dozens of windows, years of them) must not open as
// many windows at once: a few open, and the others come one by one as windows close, each
// draft kept until the person decides.
import { existsSync, mkdirSync, readdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { expect, test } from 'vitest';
import { freshHome, Tessel, waitFor } from './harness/app';
import { LONG, useDesktop } from './harness/document-window';

const desktop = useDesktop();
const AT_ONCE = 8;

const draftsDir = (home: string) => join(home, '.local', 'state', 'com.tessel.app', 'drafts');
const draftCount = (home: string) =>
  existsSync(draftsDir(home)) ? readdirSync(draftsDir(home)).filter((n) => n.endsWith('.draft')).length : 0;

test('twelve drafts left behind: eight windows open, closing one brings the next, none is lost', async () => {
  const home = freshHome();
  mkdirSync(draftsDir(home), { recursive: true, mode: 0o700 });
  for (let i = 1; i <= 12; i++) {
    const file = join(home, `doc${i}.md`);
    writeFileSync(file, `# Doc ${i}\n`);
    const header = { tessel_draft: 1, path: file, saved_at: `2026-01-01T00:00:${String(i).padStart(2, '0')}Z` };
    writeFileSync(join(draftsDir(home), `17000000000${String(i).padStart(2, '0')}-1-0.draft`),
      `${JSON.stringify(header)}\n# Doc ${i}\n\nEdited ${i}.\n`);
  }
  const app = await Tessel.launch(desktop(), { home });
  try {
    const first = await app.waitForWindows(AT_ONCE, LONG);
    // Nothing more opens on its own.
    await new Promise((resolve) => setTimeout(resolve, 3000));
    expect((await app.windows()).length).toBe(AT_ONCE);
    await waitFor(async () => (await app.windows()).every((w) => /doc\d+\.md$/.test(w.title)), 'every title', LONG);
    const names = new Set((await app.windows()).map((w) => w.title.replace(/^\u2022 /, '')));
    expect(names.size).toBe(AT_ONCE);

    // Closing one without saving drops that draft alone, and the next draft takes its place.
    const closed = first[0];
    await app.key(closed.id, 'ctrl+w');
    const asked = await waitFor(async () => {
      const windows = await app.windows();
      return windows.find((w) => !first.some((f) => f.id === w.id) && w.title === 'Tessel');
    }, 'the close question', LONG);
    await app.key(asked.id, 'alt+w');
    await waitFor(async () => {
      const windows = await app.windows();
      return windows.length === AT_ONCE && !windows.some((w) => w.id === closed.id) && windows.every((w) => w.title !== 'Tessel');
    }, 'the next draft in a window of its own', LONG);
    expect(draftCount(home)).toBe(11);
    await waitFor(async () => (await app.windows()).every((w) => /doc\d+\.md$/.test(w.title)), 'every title', LONG);
    const now = new Set((await app.windows()).map((w) => w.title.replace(/^\u2022 /, '')));
    expect(now.size).toBe(AT_ONCE);
    expect([...now].filter((name) => !names.has(name))).toHaveLength(1);
  } finally {
    await app.stop();
  }
  // Stopping the app keeps every draft it did not close.
  expect(draftCount(home)).toBe(11);
}, 240_000);
