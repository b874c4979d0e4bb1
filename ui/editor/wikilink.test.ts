// @vitest-environment happy-dom
// (jsdom has no ClipboardEvent, which a paste needs.)
import { afterAll, describe, expect, test } from 'vitest';
import { headlessEditor } from '../testing/headless-editor';

const editor = headlessEditor();
afterAll(() => editor.destroy());

function pasted(text: string) {
  editor.commands.setContent('<p></p>');
  editor.view.pasteText(text);
  return editor.getHTML();
}

const wikilink = (target: string, text = target) => `<a data-target="${target}" class="wikilink" href="#">${text}</a>`;

describe('pasting wikilinks', () => {
  test.each([
    ['two names on a line', 'see [[Alpha]] and [[ Beta Two ]] now', `<p>see ${wikilink('Alpha')} and ${wikilink('Beta Two', ' Beta Two ')} now</p>`],
    ['a bracket inside the name', 'a [[x[y]] b', '<p>a [[x[y]] b</p>'],
    // A blank name gives an empty target, which is not written.
    ['empty and blank names', '[[]] and [[ ]]', '<p>[[]] and <a class="wikilink" href="#"> </a></p>'],
  ])('%s', (_name, text, html) => {
    expect(pasted(text)).toBe(html);
  });
});
