import { describe, expect, test } from 'vitest';
import { headlessEditor } from '../testing/headless-editor';

/** The text of every element that switches spelling off, in document order. */
function exempt(root: HTMLElement): string[] {
  return [...root.querySelectorAll('[spellcheck="false"]')].map((element) => element.textContent ?? '');
}

const DOCUMENT =
  '<p>Prose with <code>inlineCode</code>, a <a href="https://x.test/a">https://x.test/a</a>, a <a href="https://x.test">named link</a> and <a class="wikilink" data-target="Plan" href="#">Plan</a>.</p>' +
  '<pre><code>misspeled code</code></pre><p>More prose.</p>';

describe('spelling is off', () => {
  test('in code, code blocks, wiki links and addresses written as link text; on in prose and named links', () => {
    const editor = headlessEditor(DOCUMENT);
    expect(exempt(editor.view.dom)).toEqual(['inlineCode', 'https://x.test/a', 'Plan', 'misspeled code']);
    // The document's own HTML carries none of it.
    expect(editor.getHTML()).not.toContain('spellcheck');
    editor.destroy();
  });

  test('follows edits to the same result as a fresh editor', () => {
    const editor = headlessEditor(DOCUMENT);
    // Typed code at the end of the last paragraph, a block turned into code, a mark removed.
    editor.chain().setTextSelection(editor.state.doc.content.size - 1).insertContent(' <code>typed</code>').run();
    editor.chain().setTextSelection(3).setCodeBlock().run();
    editor.chain().selectAll().unsetMark('wikilink').run();
    const fresh = headlessEditor(editor.getHTML());
    expect(exempt(editor.view.dom)).toEqual(exempt(fresh.view.dom));
    expect(exempt(editor.view.dom)).toContain('typed');
    expect(exempt(editor.view.dom)).not.toContain('Plan');
    editor.destroy();
    fresh.destroy();
  });
});
