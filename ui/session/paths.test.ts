import { describe, expect, test } from 'vitest';
import { documentFileName, folderLabel, folderOf, joinPath, lastComponent, wikilinkPath } from './paths';

describe('path values', () => {
  test.each([
    { path: '/docs/a.md', name: 'a.md', folder: '/docs' },
    { path: '/a.md', name: 'a.md', folder: '' },
    { path: 'a.md', name: 'a.md', folder: 'a.md' }, // no "/": its own folder
    { path: 'C:\\notes\\b.md', name: 'b.md', folder: 'C:\\notes\\b.md' },
    { path: '/docs/sub/', name: '', folder: '/docs/sub/' },
  ])('$path', ({ path, name, folder }) => {
    expect(lastComponent(path)).toBe(name);
    expect(folderOf(path)).toBe(folder);
  });

  test.each([
    { target: 'Plan', path: '/docs/Plan.md' },
    { target: 'img.png', path: '/docs/img.png' },
    { target: 'Plan 2.0 final', path: '/docs/Plan 2.0 final' },
    { target: 'v1.', path: '/docs/v1..md' },
    { target: 'dir.d/notes', path: '/docs/dir.d/notes.md' },
  ])('a wiki link to "$target" from /docs/a.md opens $path', ({ target, path }) => {
    expect(wikilinkPath('/docs/a.md', target)).toBe(path);
  });

  test('a document at the root resolves its links at the root, never to a relative path', () => {
    expect(wikilinkPath('/a.md', 'Plan')).toBe('/Plan.md');
    expect(joinPath(folderOf('/a.md'), 'b.md')).toBe('/b.md');
    expect(joinPath('/', 'b.md')).toBe('/b.md'); // the root chosen as a folder
  });

  test.each([
    ['notes', 'notes.md'],
    ['Notes.MARKDOWN', 'Notes.MARKDOWN'],
    ['a.doc', 'a.doc.md'],
    ['x.Md', 'x.Md'],
    ['list.txt', 'list.txt'],
    ['old.mdx', 'old.mdx.md'],
    ['sub/name', 'sub/name.md'],
  ])('the rename name %s becomes %s', (typed, name) => {
    expect(documentFileName(typed)).toBe(name);
  });

  test.each([
    [null, 'Choose folder\u2026'],
    ['/home/me/notes', 'notes'],
    ['/home/me/notes/', 'notes'],
    ['/', '/'],
  ])('the Where button for %s shows %s', (folder, label) => {
    expect(folderLabel(folder)).toBe(label);
  });
});
