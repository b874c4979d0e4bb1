// View → Source in the real app with real keys: Ctrl+/ both ways, typing in the Markdown text,
// Ctrl+S writing exactly that edit and nothing else; the outline and find in the text.
import { readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { expect, test } from 'vitest';
import { freshHome, Tessel, waitFor } from './harness/app';
import { editorFocused, firstWindowShown, LONG, useDesktop } from './harness/document-window';
import type { PageSession } from './harness/inspector';
import { clickElement } from './harness/pointer';

const desktop = useDesktop();

// Written in forms the editor's own writer would not choose: a switch must keep every one.
const FILE = [
  '---',
  'title: Notes',
  '---',
  '',
  'Intro with _emphasis_ and a [reference][r].',
  '',
  '* one',
  '* two',
  '',
  'Second heading',
  '==============',
  '',
  '<div align="center">',
  '  <b>raw</b>',
  '</div>',
  '',
  '## Third',
  '',
  'Closing words.',
  '',
  '[r]: https://example.com  "Title"',
  '',
].join('\n');

const sourceShown = (page: PageSession) =>
  page.evaluate<boolean>(`!!document.querySelector('.source-paper:not([hidden]) .cm-editor') && !!document.querySelector('.paper[hidden] .wysiwyg-editor')`);
const formattedShown = (page: PageSession) =>
  page.evaluate<boolean>(`!!document.querySelector('.source-paper[hidden]') && !document.querySelector('.paper[hidden] .wysiwyg-editor')`);
const sourceFocused = (page: PageSession) => page.evaluate<boolean>(`!!document.activeElement?.classList.contains('cm-content')`);
const sourceText = (page: PageSession) => page.evaluate<string>(`document.querySelector('.cm-content').cmTile.root.view.state.sliceDoc()`);
const saves = (page: PageSession) => page.evaluate<string[]>(`performance.getEntriesByName('tessel:save').map((m) => m.detail)`);

test('Ctrl+/ shows the file as it is, typing there and Ctrl+S writes just that, and back changes nothing', async () => {
  const home = freshHome();
  const file = join(home, 'notes.md');
  writeFileSync(file, FILE);
  const app = await Tessel.launch(desktop(), { home, args: [file] });
  try {
    const { window, page } = await firstWindowShown(app);
    await clickElement(app, window.id, page, '.wysiwyg-editor > p');
    await waitFor(() => editorFocused(page), 'the editor focused', LONG);

    await app.key(window.id, 'ctrl+slash');
    await waitFor(() => sourceShown(page), 'the source shown', LONG);
    await waitFor(() => sourceFocused(page), 'the source focused', LONG);
    expect(await sourceText(page)).toBe(FILE);

    // At the end of "Closing words."
    await app.key(window.id, 'ctrl+End');
    await app.key(window.id, 'Up');
    await app.key(window.id, 'Up');
    await app.key(window.id, 'Up');
    await app.key(window.id, 'End');
    await app.type(window.id, ' More');
    const edited = FILE.replace('Closing words.', 'Closing words. More');
    await waitFor(async () => (await sourceText(page)) === edited, 'the typed text in the source', LONG);
    await app.key(window.id, 'ctrl+s');
    await waitFor(async () => (await saves(page)).length === 1, 'the save', LONG);
    expect(readFileSync(file, 'utf8')).toBe(edited);

    // Back: the formatted view shows the edit, and a save has nothing to write.
    await app.key(window.id, 'ctrl+slash');
    await waitFor(() => formattedShown(page), 'the formatted view', LONG);
    await waitFor(() => editorFocused(page), 'the editor focused', LONG);
    expect(await page.evaluate<string>(`document.querySelector('.wysiwyg-editor > p:last-of-type').textContent`)).toBe('Closing words. More');
    await app.key(window.id, 'ctrl+s');
    await waitFor(async () => (await saves(page)).length === 2, 'the second save', LONG);
    expect((await saves(page))[1]).toBe('unchanged');
    expect(readFileSync(file, 'utf8')).toBe(edited);

    // The outline jumps in the source; find is the source's own.
    await app.key(window.id, 'ctrl+slash');
    await waitFor(() => sourceShown(page), 'the source shown again', LONG);
    await app.key(window.id, 'ctrl+shift+o');
    await waitFor(() => page.evaluate<boolean>(`document.querySelectorAll('.outline-item').length === 2`), 'the outline of the source', LONG);
    // "Third", under "Second heading".
    await clickElement(app, window.id, page, '.outline-list .outline-list .outline-item');
    await waitFor(() => sourceFocused(page), 'the source focused after the jump', LONG);
    await app.type(window.id, '>');
    await waitFor(async () => (await sourceText(page)).includes('\n>## Third'), 'typed at the heading', LONG);
    await app.key(window.id, 'BackSpace');
    await app.key(window.id, 'ctrl+f');
    await waitFor(() => page.evaluate<boolean>(`!!document.querySelector('.cm-search input[name=search]') && document.activeElement?.name === 'search'`), 'the source search field', LONG);
    expect(await page.evaluate<number>(`document.querySelectorAll('.find-bar').length`)).toBe(0);
    await app.type(window.id, 'raw');
    await app.key(window.id, 'Return');
    await waitFor(
      () => page.evaluate<boolean>(`(() => { const s = document.querySelector('.cm-content').cmTile.root.view.state; const r = s.selection.main; return s.sliceDoc(r.from, r.to) === 'raw'; })()`),
      'the match selected',
      LONG,
    );
  } finally {
    await app.stop();
  }
}, 240_000);
