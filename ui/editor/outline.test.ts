import { describe, expect, test } from 'vitest';
import { currentHeadingIndex, headingsOf, outlineTree, type OutlineHeading } from './outline';
import { headlessEditor } from '../testing/headless-editor';

const shape = (items: OutlineHeading[]): unknown[] => items.map((item) => [item.text, ...shape(item.children)]);

describe('outline', () => {
  test('headings anywhere in the document, nested by level; a skipped level nests under the nearest higher one', () => {
    const editor = headlessEditor(
      '<h2>Intro</h2><p>x</p><h1>A</h1><h3>A.1.1</h3><h2>A.2</h2><blockquote><h3>Quoted</h3></blockquote><h1>B</h1><h1>C</h1><h4>C.x</h4>',
    );
    const headings = headingsOf(editor.state.doc);
    expect(headings.map((h) => `${h.level}:${h.text}`)).toEqual(['2:Intro', '1:A', '3:A.1.1', '2:A.2', '3:Quoted', '1:B', '1:C', '4:C.x']);
    // Each position is the heading node's own.
    for (const heading of headings) expect(editor.state.doc.nodeAt(heading.pos)?.type.name).toBe('heading');
    expect(shape(outlineTree(headings))).toEqual([['Intro'], ['A', ['A.1.1'], ['A.2', ['Quoted']]], ['B'], ['C', ['C.x']]]);
    editor.destroy();
  });

  test.each([
    ['above every heading', 5, -1],
    ['exactly at a heading', 100, 1],
    ['between headings', 150, 1],
    ['below the last', 999, 3],
  ])('the current heading %s', (_name, line, expected) => {
    const tops = [10, 100, 200, 300];
    expect(currentHeadingIndex(tops.length, (i) => tops[i], line)).toBe(expected);
  });
});
