import { Editor } from '@tiptap/core';
import { describe, expect, it } from 'vitest';
import { createExtensions } from './extensions';
import { longLinesKey, LongLines, SPACER_CLASS } from './long-lines';

const LONG = `<p>${Array.from({ length: 8_000 }, (_, i) => `w${i}`).join(' ')}</p>`;

/** Each hidden stretch's box: the characters it stands for and its height in pixels. */
const boxes = (editor: Editor) =>
  Array.from(editor.view.dom.querySelectorAll<HTMLElement>(`.${SPACER_CLASS}`)).map((el) => [Number(el.dataset.chars), parseFloat(el.style.height)]);

describe('two editors in one page', () => {
  it('each sizes its hidden text by its own measure', () => {
    const [a, b] = [0, 1].map(() => {
      const editor = new Editor({ extensions: [...createExtensions(), LongLines] });
      editor.commands.setContent(LONG);
      return editor;
    });
    const before = boxes(b);
    expect(before.length).toBeGreaterThan(0);
    // What a's view measured of its drawn text (its own font, its own width).
    a.view.dispatch(a.state.tr.setMeta(longLinesKey, { pixelsPerChar: 2 }));
    for (const [chars, height] of boxes(a)) expect(height).toBe(Math.round(chars * 2));
    b.view.dispatch(b.state.tr.insertText('x', 1));
    expect(longLinesKey.getState(b.state)?.pixelsPerChar).toBe(0.25);
    expect(boxes(b).map(([, height]) => height)).toEqual(before.map(([, height]) => height));
    a.destroy();
    b.destroy();
  });
});
