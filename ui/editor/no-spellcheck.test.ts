import { describe, expect, test } from 'vitest';
import { headlessEditor } from '../testing/headless-editor';
import { wordAround } from './spelling-word';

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

describe('words the spell checker and the spelling menu see', () => {
  test('a footnote mark adds no text beside the word before it, and keeps its number', () => {
    const editor = headlessEditor('<p>It was one.<sup data-footnote-ref="long">long</sup> Again.</p><div data-footnote="long"><p>Text.</p></div>');
    const paragraph = editor.view.dom.querySelector('p')!;
    expect(paragraph.textContent).toBe('It was one. Again.');
    expect(paragraph.querySelector('sup.footnote-ref')!.getAttribute('data-number')).toBe('1');
    // The document's HTML still carries the label.
    expect(editor.getHTML()).toContain('<sup data-footnote-ref="long" class="footnote-ref">long</sup>');
    editor.destroy();
  });

  // The text the checker reads, and the parts of it it skips: punctuation beside an address, a
  // wiki link or code stays prose, and nothing the page adds joins a word.
  test.each([
    ['a full stop after an address', '<p>see <a href="https://x.test/a">https://x.test/a</a>. Then</p>', 'see https://x.test/a. Then', ['https://x.test/a']],
    ['a comma after a wiki link', '<p>see <a class="wikilink" data-target="Plan" href="#">Plan</a>, then</p>', 'see Plan, then', ['Plan']],
    ['a full stop after code', '<p>run <code>make</code>. Then</p>', 'run make. Then', ['make']],
    ['a named link keeps its prose checked', '<p>read <a href="https://x.test">the docs</a>.</p>', 'read the docs.', []],
  ])('beside marks: %s', (_name, html, text, skipped) => {
    const editor = headlessEditor(html);
    const paragraph = editor.view.dom.querySelector('p')!;
    expect(paragraph.textContent).toBe(text);
    expect(exempt(paragraph)).toEqual(skipped);
    editor.destroy();
  });

  test.each([
    ['inside a word', 'say hello there', 6, [4, 9]],
    ['just after a word', 'say hello there', 9, [4, 9]],
    ['punctuation is not part of the word', 'it was one.\ufffc Again', 8, [7, 10]],
    ['on punctuation alone', 'a , b', 2, null],
    ['an apostrophe inside a word', "it isn't so", 5, [3, 8]],
  ])('wordAround: %s', (_name, text, offset, expected) => {
    expect(wordAround(text, offset, 'en')).toEqual(expected);
  });
});
