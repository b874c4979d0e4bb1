import { describe, expect, test } from 'vitest';
import { documentFileName, folderLabel, folderOf, joinPath, lastComponent, nextZoom, renamePopupPosition, wikilinkPath, type ZoomStep } from './paths';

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

describe('zoom', () => {
  const walk = (steps: ZoomStep[]) => {
    let factor = 1;
    return steps.map((step) => (factor = nextZoom(factor, step)));
  };

  test('steps by a tenth up to 3 and down to 0.5, always in hundredths', () => {
    const up = walk(Array(25).fill('in'));
    expect(up.slice(0, 5)).toEqual([1.1, 1.2, 1.3, 1.4, 1.5]);
    expect(up.slice(19)).toEqual([3, 3, 3, 3, 3, 3]);
    const down = walk(Array(8).fill('out'));
    expect(down).toEqual([0.9, 0.8, 0.7, 0.6, 0.5, 0.5, 0.5, 0.5]);
    for (const factor of [...up, ...down]) expect(Math.round(factor * 100) / 100).toBe(factor);
    expect(nextZoom(2.37, 'reset')).toBe(1);
  });
});

describe('rename popup position', () => {
  test.each([
    { what: 'centred under a button in the middle', button: { left: 400, width: 100, bottom: 40 }, width: 1000, left: 280, arrow: 170 },
    { what: 'near the left edge', button: { left: 90, width: 80, bottom: 40 }, width: 1000, left: 8, arrow: 122 },
    { what: 'near the right edge', button: { left: 900, width: 90, bottom: 40 }, width: 1000, left: 652, arrow: 293 },
    { what: 'arrow clamped at its right end', button: { left: 980, width: 20, bottom: 40 }, width: 1000, left: 652, arrow: 320 },
    { what: 'arrow clamped at its left end', button: { left: 0, width: 10, bottom: 40 }, width: 1000, left: 8, arrow: 20 },
    { what: 'a window narrower than the popup', button: { left: 90, width: 80, bottom: 40 }, width: 300, left: -48, arrow: 178 },
  ])('$what', ({ button, width, left, arrow }) => {
    expect(renamePopupPosition(button, width)).toEqual({ top: 50, left, arrowLeft: arrow });
  });
});
