import { describe, expect, test } from 'vitest';
import { currentHeadingIndex, headingsOf, outlineTree, sameOutline, type OutlineHeading } from './outline';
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

  test('stays right through edits: text typed above, a heading renamed in a quote, a heading taken away', () => {
    const editor = headlessEditor('<p>x</p><h1>A</h1><blockquote><p>q</p><h2>Quoted</h2></blockquote><h2>B</h2><h3>C</h3>');
    const read = () => {
      const headings = headingsOf(editor.state.doc);
      for (const heading of headings) {
        const node = editor.state.doc.nodeAt(heading.pos);
        expect(node?.type.name).toBe('heading');
        expect(node?.textContent).toBe(heading.text);
      }
      return headings.map((h) => `${h.level}:${h.text}`);
    };
    expect(read()).toEqual(['1:A', '2:Quoted', '2:B', '3:C']);
    editor.view.dispatch(editor.state.tr.insertText('more text ', 1));
    expect(read()).toEqual(['1:A', '2:Quoted', '2:B', '3:C']);
    const quoted = headingsOf(editor.state.doc)[1].pos;
    editor.view.dispatch(editor.state.tr.insertText('Re', quoted + 1));
    expect(read()).toEqual(['1:A', '2:ReQuoted', '2:B', '3:C']);
    const b = headingsOf(editor.state.doc)[2];
    editor.view.dispatch(editor.state.tr.delete(b.pos, b.pos + editor.state.doc.nodeAt(b.pos)!.nodeSize));
    expect(read()).toEqual(['1:A', '2:ReQuoted', '3:C']);
    expect(outlineTree(headingsOf(editor.state.doc)).map((item) => [item.text, item.index])).toEqual([['A', 0]]);
    editor.destroy();
  });

  test.each([
    ['the same headings moved down', [{ level: 1, text: 'A', pos: 0 }], [{ level: 1, text: 'A', pos: 9 }], true],
    ['a heading renamed', [{ level: 1, text: 'A', pos: 0 }], [{ level: 1, text: 'B', pos: 0 }], false],
    ['a level changed', [{ level: 1, text: 'A', pos: 0 }], [{ level: 2, text: 'A', pos: 0 }], false],
    ['a heading added', [{ level: 1, text: 'A', pos: 0 }], [{ level: 1, text: 'A', pos: 0 }, { level: 2, text: 'A', pos: 5 }], false],
  ])('the same outline: %s', (_name, a, b, same) => {
    expect(sameOutline(a, b)).toBe(same);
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
