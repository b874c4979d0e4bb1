// Edits inside blocks someone else wrote, in the real app: typed with real keys, saved with
// Ctrl+S, and the file compared byte for byte. Each edited block keeps its own forms (hard
// breaks, character references, an alert's marker, a line that starts with code), and an
// HTML table around Markdown keeps its tags where they stood.
import { readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { test } from 'vitest';
import { freshHome, Tessel, waitFor } from './harness/app';
import { editorFocused, LONG, shown, useDesktop } from './harness/document-window';
import type { PageSession } from './harness/inspector';

const desktop = useDesktop();

const file = [
  '# Written as typed',
  '',
  'one  ',
  'two\\',
  'three',
  '',
  'a &copy; b&nbsp;c and \\*star\\* end',
  '',
  '> [!NOTE]',
  '> Read this.',
  '',
  'Install it with',
  '`node-addon-api` and more.',
  '',
  '<table>',
  '<tr>',
  '<td>',
  '',
  '**Bold** cell',
  '',
  '</td>',
  '</tr>',
  '</table>',
  '',
  'After the table',
  '',
].join('\n');

// Each: the text the caret goes right after, and what is typed there.
const edits: [string, string][] = [
  ['one', ' x'],
  ['star* end', 'x'],
  ['Read this', ' now'],
  ['Install it with', 'X'],
  ['Bold', 'er'],
  ['After the table', '!'],
];

const expected = [
  '# Written as typed',
  '',
  'one x  ',
  'two\\',
  'three',
  '',
  'a &copy; b&nbsp;c and \\*star\\* endx',
  '',
  '> [!NOTE]',
  '> Read this now.',
  '',
  'Install it withX',
  '`node-addon-api` and more.',
  '',
  '<table>',
  '<tr>',
  '<td>',
  '',
  '**Bolder** cell',
  '',
  '</td>',
  '</tr>',
  '</table>',
  '',
  'After the table!',
  '',
].join('\n');

/** Puts the caret right after the first `needle` in a textblock; false when no block holds it. */
const caretAfter = (page: PageSession, needle: string) =>
  page.evaluate<boolean>(`(() => {
    const editor = document.querySelector('.wysiwyg-editor').editor;
    let found = -1;
    editor.state.doc.descendants((node, pos) => {
      if (found >= 0) return false;
      const at = node.isTextblock ? node.textContent.indexOf(${JSON.stringify(needle)}) : -1;
      if (at >= 0) found = pos + 1 + at + ${needle.length};
      return true;
    });
    if (found < 0) return false;
    editor.chain().focus().setTextSelection(found).run();
    return true;
  })()`);

const textOf = (page: PageSession) =>
  page.evaluate<string>(`document.querySelector('.wysiwyg-editor').editor.state.doc.textBetween(0, document.querySelector('.wysiwyg-editor').editor.state.doc.content.size, '\\n')`);

test('typing inside blocks written elsewhere, then Ctrl+S, changes only what was typed', async () => {
  const home = freshHome();
  const path = join(home, 'typed.md');
  writeFileSync(path, file);
  const app = await Tessel.launch(desktop(), { home, args: [path] });
  try {
    const [window] = await app.waitForWindows(1, LONG);
    const [page] = await app.pages(1);
    await shown(page);
    for (const [needle, typed] of edits) {
      await waitFor(() => caretAfter(page, needle), `the caret after "${needle}"`, LONG);
      await waitFor(() => editorFocused(page), 'the editor focused', LONG);
      await app.type(window.id, typed);
      await waitFor(async () => (await textOf(page)).includes(needle + typed) || undefined, `"${typed}" typed`, LONG);
    }
    await app.key(window.id, 'ctrl+s');
    await waitFor(() => readFileSync(path, 'utf8') === expected || undefined, 'the edits saved', LONG).catch((error) => {
      throw new Error(`${(error as Error).message}: ${JSON.stringify(readFileSync(path, 'utf8'))}`);
    });
  } finally {
    await app.stop();
  }
});
