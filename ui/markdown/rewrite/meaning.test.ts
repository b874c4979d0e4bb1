import type { Editor } from '@tiptap/core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { headlessEditor } from '../../testing/headless-editor';
import { meaningOf, readMarkdown, readsAs } from './meaning';
import './index';

let editor: Editor;
beforeAll(() => {
  editor = headlessEditor();
});
afterAll(() => editor.destroy());

const links = { r: { href: '/x', title: null } };
const meaning = (text: string) => meaningOf(readMarkdown(editor.schema, text, links));

describe('two Markdown texts mean the same', () => {
  it.each([
    ['hard breaks written three ways', 'one\\\ntwo  \nthree<br>four', 'one<br>two\\\nthree  \nfour'],
    ['a soft line break and a space', 'one two\nthree', 'one\ntwo three'],
    ['emphasis with either character', '_a_ and __b__', '*a* and **b**'],
    ['a character and its reference', 'a &copy;&nbsp;b', 'a ©\u00a0b'],
    ['a reference link and an inline one; a title the editor does not hold', '[a][r] and [r]', '[a](/x "t") and [r](/x)'],
    ['marks nested either way', '***a*** b', '**_a_** b'],
    ['a setext heading and an ATX one', 'Title\n=====', '# Title'],
    ['an HTML block read into the editor\'s nodes and the same through marked\'s HTML', '<table><tr><td>x</td></tr></table>', '<table>\n<tr><td>x</td></tr>\n</table>'],
  ])('%s', (_name, a, b) => {
    expect(meaning(a)).toBe(meaning(b));
  });
});

describe('two Markdown texts mean something else', () => {
  it.each([
    ['another word', 'one two', 'one too'],
    ['a mark more', 'a *b* c', 'a *b c*'],
    ['bold for italic', '**a**', '*a*'],
    ['another address', '[a](/x)', '[a](/y)'],
    ['another heading level', '# a', '## a'],
    ['another attribute of kept inline HTML', 'a <span class="x">b</span>', 'a <span class="y">b</span>'],
    ['a line break for a space', 'one\\\ntwo', 'one two'],
    ['two paragraphs for one', 'one\ntwo', 'one\n\ntwo'],
    ['a formula\'s TeX', 'a $x$', 'a $y$'],
    ['HTML kept as written', '<div>a</div>', '<div >a</div>'],
  ])('%s', (_name, a, b) => {
    expect(meaning(a)).not.toBe(meaning(b));
  });
});

describe('a rewritten block is tested against the edited node', () => {
  it('takes text that reads as the node, or as the sound form reads, and nothing else', () => {
    const [node] = readMarkdown(editor.schema, 'one\\\ntwo [a][r]', links);
    const sound = () => 'one  \ntwo [a](/x)';
    const keeps = readsAs([node], links, sound);
    expect(keeps('one<br>two [a](/x)')).toBe(true);
    expect(keeps('one\\\ntwo [a][r]')).toBe(true);
    expect(keeps('one two [a][r]')).toBe(false);
    expect(keeps('one\\\ntwo [a][s]')).toBe(false);
    // A node holding what Markdown cannot (two spaces in a row): the writer's form stands in for it.
    const spaced = editor.schema.nodes.paragraph.create(null, editor.schema.text('a  b'));
    const keepsSpaced = readsAs([spaced], links, () => 'a  b');
    expect(keepsSpaced('a\nb')).toBe(true);
    expect(keepsSpaced('a\n\nb')).toBe(false);
  });
});
