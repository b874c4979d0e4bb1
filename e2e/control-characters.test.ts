// Bytes the editor cannot show as text (NUL, form feed, escape) in the real app: read through
// the host, shown as symbols, written back byte for byte after an edit.
import { readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { expect, test } from 'vitest';
import { freshHome, Tessel } from './harness/app';
import { editorText, LONG, shown, useDesktop, waitForTitle } from './harness/document-window';
import { clickElement } from './harness/pointer';

const desktop = useDesktop();

test('a file of NUL bytes opens as \u2400 symbols, and typing Z then Ctrl+S keeps every byte', async () => {
  const home = freshHome();
  const file = join(home, 'nul.md');
  const nuls = '\0'.repeat(10_000);
  const rest = '\n\nescape \u001b, form\ffeed\n';
  writeFileSync(file, nuls + rest);
  const app = await Tessel.launch(desktop(), { home, args: [file] });
  try {
    const [window] = await app.waitForWindows(1, LONG);
    const [page] = await app.pages(1);
    await shown(page);
    await waitForTitle(app, window.id, 'nul.md');
    expect(await editorText(page)).toBe('\u2400'.repeat(10_000) + 'escape \u241b, form\u240cfeed');

    await clickElement(app, window.id, page, '.wysiwyg-editor > :last-child');
    await app.key(window.id, 'ctrl+End');
    await app.type(window.id, 'Z');
    await waitForTitle(app, window.id, '\u2022 nul.md');
    await app.key(window.id, 'ctrl+s');
    await expect
      .poll(() => readFileSync(file, 'latin1'), { timeout: LONG, interval: 200 })
      .toBe(nuls + rest.replace('feed\n', 'feedZ\n'));
    page.close();
  } finally {
    await app.stop();
  }
}, 180_000);
