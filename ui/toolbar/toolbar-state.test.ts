import type { Editor } from '@tiptap/core';
import { afterEach, describe, expect, it } from 'vitest';
import { headlessEditor } from '../testing/headless-editor';
import { loadMarkdown } from '../markdown/document';
import { everyNodeMarkdown } from '../testing/every-node';
import { chooseBlockType, chooseOrderedList, currentBlockType, isActiveAt, orderedListKind, SHOWN_ACTIVE } from './toolbar-state';

let editor: Editor | undefined;
afterEach(() => editor?.destroy());

/** An editor on `html` with the cursor just after the first "|" (which is removed). */
function editorAt(html: string): Editor {
  editor = headlessEditor(html);
  let cursor = -1;
  editor.state.doc.descendants((node, pos) => {
    const index = node.isText ? node.text!.indexOf('|') : -1;
    if (cursor < 0 && index >= 0) cursor = pos + index;
  });
  editor.chain().setTextSelection({ from: cursor, to: cursor + 1 }).deleteSelection().run();
  return editor;
}

describe('block type', () => {
  it.each([
    { html: '<h2>Ti|tle</h2>', type: 'h2' },
    { html: '<h6>|x</h6>', type: 'h6' },
    { html: '<p>te|xt</p>', type: 'paragraph' },
    { html: '<ul><li><p>it|em</p></li></ul>', type: 'paragraph' },
    { html: '<pre><code>co|de</code></pre>', type: 'paragraph' },
  ])('$html reads $type', ({ html, type }) => {
    expect(currentBlockType(editorAt(html))).toBe(type);
  });

  it('choosing the current heading level again makes a paragraph; "Paragraph" always does', () => {
    const at = editorAt('<h2>Ti|tle</h2>');
    chooseBlockType(at, 'h2');
    expect(at.getHTML()).toBe('<p>Title</p>');
    chooseBlockType(at, 'h3');
    expect(at.getHTML()).toBe('<h3>Title</h3>');
    chooseBlockType(at, 'paragraph');
    expect(at.getHTML()).toBe('<p>Title</p>');
  });
});

describe('numbered and lettered lists', () => {
  it.each([
    { name: 'numbered → lettered switches the kind', html: '<ol><li><p>o|ne</p></li></ol>', kind: 'lettered' as const, after: '<ol type="a"><li><p>one</p></li></ol>' },
    { name: 'lettered → numbered switches the kind', html: '<ol type="a"><li><p>o|ne</p></li></ol>', kind: 'numbered' as const, after: '<ol><li><p>one</p></li></ol>' },
    { name: 'capital letters count as lettered', html: '<ol type="A"><li><p>o|ne</p></li></ol>', kind: 'numbered' as const, after: '<ol><li><p>one</p></li></ol>' },
    { name: 'same kind takes the list away', html: '<ol type="a"><li><p>o|ne</p></li></ol>', kind: 'lettered' as const, after: '<p>one</p>' },
    { name: 'a paragraph becomes a lettered list', html: '<p>o|ne</p>', kind: 'lettered' as const, after: '<ol type="a"><li><p>one</p></li></ol>' },
    { name: 'a bullet list becomes a numbered list', html: '<ul><li><p>o|ne</p></li></ul>', kind: 'numbered' as const, after: '<ol><li><p>one</p></li></ol>' },
    {
      name: 'only the innermost list switches',
      html: '<ol><li><p>a</p><ol><li><p>b|b</p></li></ol></li></ol>',
      kind: 'lettered' as const,
      after: '<ol><li><p>a</p><ol type="a"><li><p>bb</p></li></ol></li></ol>',
    },
  ])('$name', ({ html, kind, after }) => {
    const at = editorAt(html);
    chooseOrderedList(at, kind);
    expect(at.getHTML()).toBe(after);
  });

  it('a switch is one undo step', () => {
    const at = editorAt('<ol><li><p>o|ne</p></li><li><p>two</p></li></ol>');
    chooseOrderedList(at, 'lettered');
    expect(orderedListKind(at)).toBe('lettered');
    at.commands.undo();
    expect(at.getHTML()).toBe('<ol><li><p>one</p></li><li><p>two</p></li></ol>');
    expect(orderedListKind(at)).toBe('numbered');
  });
});

describe('what the toolbar shows at a caret', () => {
  it('agrees with the library at every caret position of a document with every kind of block', () => {
    const at = headlessEditor();
    editor = at;
    loadMarkdown(at, everyNodeMarkdown('https://example.com/embed'));
    const names: [string, Record<string, unknown>?][] = [
      ...SHOWN_ACTIVE.map((name): [string] => [name]),
      ...[1, 2, 3, 4, 5, 6].map((level): [string, Record<string, unknown>] => ['heading', { level }]),
      ['orderedList'],
      ['listItem'],
      ['taskItem', { checked: true }],
    ];
    let carets = 0;
    at.state.doc.descendants((node, pos) => {
      if (!node.isTextblock) return true;
      for (let offset = 0; offset <= node.content.size; offset += 1) {
        at.commands.setTextSelection(pos + 1 + offset);
        carets += 1;
        for (const [name, attributes] of names) {
          expect(isActiveAt(at, name, attributes), `${name} ${JSON.stringify(attributes ?? {})} at ${pos + 1 + offset}`).toBe(
            at.isActive(name, attributes),
          );
        }
      }
      return false;
    });
    expect(carets).toBeGreaterThan(400);
    // Both answers were seen for the block kinds, so the comparison was not all "false".
    at.commands.setTextSelection(3);
    expect(isActiveAt(at, 'heading', { level: 1 })).toBe(true);
  });

  it('a selection over several blocks is answered as the library answers it', () => {
    const at = editorAt('<blockquote><p>o|ne</p></blockquote><p>two</p>');
    at.commands.setTextSelection({ from: 2, to: at.state.doc.content.size - 1 });
    expect(isActiveAt(at, 'blockquote')).toBe(at.isActive('blockquote'));
    at.commands.setTextSelection({ from: 3, to: 4 });
    expect(isActiveAt(at, 'blockquote')).toBe(true);
  });
});
