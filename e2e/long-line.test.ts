// A paragraph of megabytes on one line in the real app: real keys typed in its middle, and the
// saved file differs from the original by those letters alone.
import { readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { expect, test } from 'vitest';
import { freshHome, Tessel } from './harness/app';
import { editorFocused, LONG, shown, useDesktop, waitForTitle } from './harness/document-window';
import { waitFor } from './harness/wait-for.mjs';

const desktop = useDesktop();

const words = (count: number, from: number) => Array.from({ length: count }, (_, i) => `word${from + i}`).join(' ');

test('letters typed in the middle of a 2 MB line are saved where they were typed, and nothing else changes', async () => {
  const home = freshHome();
  const file = join(home, 'line.md');
  const original = `# One line\n\n${words(110_000, 0)} Midpointmarker ${words(110_000, 110_000)}\n\nAfter.\n`;
  writeFileSync(file, original);
  const app = await Tessel.launch(desktop(), { home, args: [file] });
  try {
    const [window] = await app.waitForWindows(1, LONG);
    const [page] = await app.pages(1);
    await shown(page);
    // The caret after the marker, as a click there would put it.
    await page.evaluate(`(() => {
      const editor = document.querySelector('.wysiwyg-editor').editor;
      let at = -1;
      editor.state.doc.descendants((node, pos) => {
        if (at < 0 && node.isText && node.text.includes('Midpointmarker')) at = pos + node.text.indexOf('Midpointmarker') + 14;
      });
      editor.chain().focus().setTextSelection(at).scrollIntoView().run();
    })()`);
    await waitFor(() => editorFocused(page), 'the editor focused', LONG);
    await app.type(window.id, ' tessel');
    await app.key(window.id, 'BackSpace');
    await app.type(window.id, 'l');
    await waitForTitle(app, window.id, '\u2022 line.md');
    await waitFor(() => page.evaluate<boolean>(`document.querySelector('.wysiwyg-editor').editor.state.doc.textContent.includes('Midpointmarker tessel word')`), 'the letters in the document', LONG);
    await app.key(window.id, 'ctrl+s');
    await expect
      .poll(() => readFileSync(file, 'utf8'), { timeout: LONG, interval: 200 })
      .toBe(original.replace('Midpointmarker ', 'Midpointmarker tessel '));
    page.close();
  } finally {
    await app.stop();
  }
}, 240_000);
