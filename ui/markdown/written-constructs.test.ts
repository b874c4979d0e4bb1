import type { Editor } from '@tiptap/core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { loadMarkdown, saveMarkdown } from './document';
import { headlessEditor } from '../testing/headless-editor';

let editor: Editor;
beforeAll(() => {
  editor = headlessEditor();
});
afterAll(() => editor.destroy());

/** Position right after the first `needle` in a text node (pictures and footnotes are not text). */
function after(needle: string): number {
  let found = -1;
  editor.state.doc.descendants((node, pos) => {
    if (found >= 0) return false;
    const at = node.isText ? node.text!.indexOf(needle) : -1;
    if (at >= 0) found = pos + at + needle.length;
    return true;
  });
  if (found < 0) throw new Error(`no block holds ${needle}`);
  return found;
}

const type = (needle: string, text: string) => () => editor.view.dispatch(editor.state.tr.insertText(text, after(needle)));

/** Saves, then checks that the saved text opens to the same document and saves as itself. */
function saveAndReopen(): string {
  const edited = editor.state.doc.toJSON();
  const saved = saveMarkdown(editor);
  loadMarkdown(editor, saved);
  expect(editor.state.doc.toJSON()).toEqual(edited);
  editor.view.dispatch(editor.state.tr.insertText('', 1));
  expect(saveMarkdown(editor)).toBe(saved);
  return saved;
}

describe('an edit inside keeps what the file wrote', () => {
  it.each([
    ['a badge row stays one row with its links', '[![npm](badge.svg)](https://npm.im/x) [![ci](ci.svg)](https://ci.example/x) stable\n', type('stable', ' now'),
      '[![npm](badge.svg)](https://npm.im/x) [![ci](ci.svg)](https://ci.example/x) stable now\n'],
    ['a picture inside a paragraph', 'Logo ![logo](img/logo.png "The logo") here\n', type('here', ' x'), 'Logo ![logo](img/logo.png "The logo") here x\n'],
    ['words inside <kbd> change, the tags stay', 'Press <kbd>Ctrl</kbd>+<kbd>S</kbd> to save.\n', type('Ctr', 'L'), 'Press <kbd>CtrLl</kbd>+<kbd>S</kbd> to save.\n'],
    ['a <span> with attributes as written', 'A <span class="x"  title=\'t\'>big word</span> here.\n', type('big', 'ger'), 'A <span class="x"  title=\'t\'>bigger word</span> here.\n'],
    ['<br/>, <sup>, <sub>, <abbr>', 'one<br/>two <sup>2</sup> H<sub>2</sub>O <abbr title="Hyper Text">HT</abbr>\n', type('two', 'X'),
      'one<br/>twoX <sup>2</sup> H<sub>2</sub>O <abbr title="Hyper Text">HT</abbr>\n'],
    ['unknown tags and comments', 'a <foo bar>b</foo> <!-- c --> <button onclick="x()">d</button>\n', type('b', 'X'),
      'a <foo bar>bX</foo> <!-- c --> <button onclick="x()">d</button>\n'],
    ['footnote references', 'Text[^1] and[^long-name] more.\n\n[^1]: One.\n[^long-name]: Two\n    lines.\n', type('more', ' x'),
      'Text[^1] and[^long-name] more x.\n\n[^1]: One.\n[^long-name]: Two\n    lines.\n'],
    ['a footnote definition', 'Text[^1].\n\n[^1]: The note.\n', type('The note', ' here'), 'Text[^1].\n\n[^1]: The note here.\n'],
    ['a footnote of two paragraphs', 'Text[^a].\n\n[^a]: First.\n\n    Second.\n', type('Second', ' x'), 'Text[^a].\n\n[^a]: First.\n\n    Second x.\n'],
    ['an alert keeps its marker line', '> [!WARNING]\n> Mind the step.\n', type('step', 's'), '> [!WARNING]\n> Mind the steps.\n'],
  ])('%s', (_name, source, edit, written) => {
    loadMarkdown(editor, source);
    edit();
    expect(saveAndReopen()).toBe(written);
  });
});

describe('inline HTML in an edited paragraph keeps its written text', () => {
  it.each([
    ['two equal tags side by side', 'Press <kbd>a</kbd><kbd>b</kbd> now.\n', '<kbd>a</kbd><kbd>b</kbd>'],
    ['three equal spans side by side, one empty', 'x <span class="k">a</span><span class="k"></span><span class="k">b</span> y\n',
      '<span class="k">a</span><span class="k"></span><span class="k">b</span>'],
    ['an empty span', 'A <span id="anchor"></span>word here.\n', '<span id="anchor"></span>word'],
    ['an empty kbd between words', 'one <kbd></kbd> two\n', 'one <kbd></kbd> two'],
    ['a space right after <br>', 'first<br> second line\n', 'first<br> second'],
    ['a space after <br/> in the middle of the line', 'a <br/> b c\n', 'a <br/> b'],
    ['equal tags around an edited word', 'Keys <kbd>Ctrl</kbd><kbd>Alt</kbd> here.\n', '<kbd>Ctrl</kbd><kbd>Alt</kbd>'],
    ['in a tight list item', '- one\n- Press <kbd>a</kbd><kbd>b</kbd><span id="x"></span> now\n', '- Press <kbd>a</kbd><kbd>b</kbd><span id="x"></span>'],
    ['in a table cell', '| a | b\n|---|---\n| <kbd>a</kbd><kbd>b</kbd><span id="x"></span> | c now\n', '| <kbd>a</kbd><kbd>b</kbd><span id="x"></span> |'],
    ['in a heading', '## <kbd>a</kbd><kbd>b</kbd><span id="x"></span> now\n', '## <kbd>a</kbd><kbd>b</kbd><span id="x"></span>'],
    ['a line that begins with a tag stays a line', 'Press this key:\n<kbd>F</kbd><kbd>1</kbd> for help here.\n', ':\n<kbd>F</kbd><kbd>1</kbd>'],
  ])('%s', (_name, source, construct) => {
    // Each key its own element, each empty element a token showing its source.
    const shownAsWritten = () => {
      expect(editor.view.dom.querySelectorAll('kbd')).toHaveLength((source.match(/<kbd>(?!<\/kbd>)/g) ?? []).length);
      const tokens = Array.from(editor.view.dom.querySelectorAll('.html-token'), (el) => el.textContent);
      expect(tokens).toEqual(source.match(/<(\w+)[^>]*><\/\1>/g) ?? []);
    };
    loadMarkdown(editor, source);
    shownAsWritten();
    const last = source.trimEnd().split(' ').pop()!;
    type(last.replace(/[.<].*$/, ''), 'X')();
    const saved = saveAndReopen();
    expect(saved).toContain(construct);
    expect(saved).not.toBe(source);
    shownAsWritten();
  });

  it('the spaces after a <br> go when the words after it go', () => {
    loadMarkdown(editor, 'first<br> second\n');
    const end = after('second');
    editor.view.dispatch(editor.state.tr.delete(end - 'second'.length, end));
    expect(saveMarkdown(editor)).toBe('first<br>\n');
  });

  it('words typed inside one of two equal tags stay in that tag', () => {
    loadMarkdown(editor, 'Press <kbd>Ct</kbd><kbd>Sh</kbd> now.\n');
    type('C', 'x')();
    expect(saveAndReopen()).toBe('Press <kbd>Cxt</kbd><kbd>Sh</kbd> now.\n');
    type('S', 'y')();
    expect(saveAndReopen()).toBe('Press <kbd>Cxt</kbd><kbd>Syh</kbd> now.\n');
  });
});

describe('an edited footnote definition changes only what was edited', () => {
  it.each([
    ['a lazy continuation line', 'Text[^1].\n\n[^1]: The first\nline goes on here.\n', type('first', 'X'), 'Text[^1].\n\n[^1]: The firstX\nline goes on here.\n'],
    ['continuation lines indented by two', 'Text[^1].\n\n[^1]: One\n  two\n  three.\n', type('three', 'X'), 'Text[^1].\n\n[^1]: One\n  two\n  threeX.\n'],
    ['a hard-wrapped line indented by four', 'Text[^n].\n\n[^n]: One two\n    three four\n    five.\n', type('four', 'X'),
      'Text[^n].\n\n[^n]: One two\n    three fourX\n    five.\n'],
    ['the other paragraph, indented by a tab', 'Text[^a].\n\n[^a]: First _one_.\n\n\tSecond  two.\n', type('First', 'X'),
      'Text[^a].\n\n[^a]: FirstX _one_.\n\n\tSecond  two.\n'],
    ['the first paragraph, when the second is edited', 'Text[^a].\n\n[^a]: First  _one_\n  lazy.\n\n    Second.\n', type('Second', 'X'),
      'Text[^a].\n\n[^a]: First  _one_\n  lazy.\n\n    SecondX.\n'],
    ['an indented label and its spacing', 'Text[^Note].\n\n  [^Note]:   Spaced\n      out.\n', type('Spaced', 'X'), 'Text[^Note].\n\n  [^Note]:   SpacedX\n      out.\n'],
    ['a list inside: only the edited item', 'Text[^1].\n\n[^1]: Items:\n\n    * one\n    * two\n', type('two', 'X'), 'Text[^1].\n\n[^1]: Items:\n\n    * one\n    * twoX\n'],
    ['a paragraph added after the last', 'Text[^1].\n\n[^1]: One\n  more.\n', () => {
      const end = after('more.') + 1;
      editor.view.dispatch(editor.state.tr.insert(end, editor.schema.nodes.paragraph.create(null, editor.schema.text('New words'))));
    }, 'Text[^1].\n\n[^1]: One\n  more.\n\n    New words\n'],
    ['a paragraph put before the first: the label goes with it', 'Text[^1].\n\n[^1]: One\n  more.\n', () => {
      const start = after('Text') + 4;
      editor.view.dispatch(editor.state.tr.insert(start, editor.schema.nodes.paragraph.create(null, editor.schema.text('New'))));
    }, 'Text[^1].\n\n[^1]: New\n\n    One\n  more.\n'],
    ['the first paragraph taken away', 'Text[^1].\n\n[^1]: One.\n\n    Two\n    lines.\n', () => {
      const first = editor.state.doc.child(1).child(0);
      const start = after('One.') - 4 - 1;
      editor.view.dispatch(editor.state.tr.delete(start, start + first.nodeSize));
    }, 'Text[^1].\n\n[^1]: Two\n    lines.\n'],
  ])('%s', (_name, source, edit, written) => {
    loadMarkdown(editor, source);
    edit();
    expect(saveAndReopen()).toBe(written);
  });
});

describe('HTML blocks', () => {
  const file = '# Title\n\n<div align="center">\n  <img src="logo.png" width="80">\n  <p><b>Tessel</b></p>\n</div>\n\n<details><summary>More</summary>\n\nHidden *text*.\n\n</details>\n\nLast.\n';

  it('are single nodes holding the HTML as written, around the Markdown between them', () => {
    loadMarkdown(editor, file);
    const kinds: string[] = [];
    editor.state.doc.forEach((node) => kinds.push(node.type.name === 'htmlBlock' ? `html:${node.attrs.html}` : node.type.name));
    expect(kinds).toEqual([
      'heading',
      'html:<div align="center">\n  <img src="logo.png" width="80">\n  <p><b>Tessel</b></p>\n</div>',
      'html:<details><summary>More</summary>',
      'paragraph',
      'html:</details>',
      'paragraph',
    ]);
  });

  it('are written as they were when edited around, moved or made anew', () => {
    loadMarkdown(editor, file);
    type('Hidden', ' more')();
    // The centred block cut and pasted at the end: a new node, the same HTML.
    const block = editor.state.doc.child(1);
    const { tr } = editor.state;
    tr.delete(after('Title') + 1, after('Title') + 1 + block.nodeSize);
    tr.insert(tr.doc.content.size, block.type.create(block.attrs));
    editor.view.dispatch(tr);
    expect(saveAndReopen()).toBe(
      '# Title\n\n<details><summary>More</summary>\n\nHidden more *text*.\n\n</details>\n\nLast.\n\n<div align="center">\n  <img src="logo.png" width="80">\n  <p><b>Tessel</b></p>\n</div>\n',
    );
  });

  it('keep empty lines inside the ones that may hold them', () => {
    const pre = '<pre>\na\n\n\nb\n</pre>\n';
    loadMarkdown(editor, `x\n\n${pre}`);
    editor.commands.setContent(editor.getJSON());
    expect(saveMarkdown(editor)).toBe(`x\n\n${pre}`);
  });

  it('the editor\'s own HTML forms (tables, sized pictures, embeds, comments) are read as before', () => {
    loadMarkdown(editor, '<img src="a.png" width="120">\n\n<!-- note -->\n\n<table><tr><td colspan="2">a</td></tr></table>\n');
    const kinds: string[] = [];
    editor.state.doc.forEach((node) => kinds.push(node.type.name));
    expect(kinds).toEqual(['paragraph', 'table']);
  });

  it('HTML that opens a list item is read into the item, which must begin with a paragraph; the list stays one', () => {
    const list = '- a\n- <details>\n  <summary>s</summary>\n  </details>\n- c\n';
    loadMarkdown(editor, list);
    expect(editor.state.doc.childCount).toBe(1);
    type('c', 'x')();
    expect(saveMarkdown(editor)).toBe(list.replace('- c', '- cx'));
  });
});

describe('new content takes the forms other renderers read', () => {
  it.each([
    ['a linked picture', '<p><a href="https://npm.im/x"><img src="badge.svg" alt="npm"></a> <img src="b.png" alt="b"></p>', '[![npm](badge.svg)](https://npm.im/x) ![b](b.png)\n'],
    ['an alert', '<blockquote data-alert="TIP"><p>Use it.</p></blockquote>', '> [!TIP]\n> Use it.\n'],
    ['text with dollars, which is not math', '<p>$x$ costs $5</p>', '\\$x\\$ costs $5\n'],
    ['a footnote', '<p>See<sup data-footnote-ref="n">n</sup>.</p><div data-footnote="n"><p>One</p><p>Two</p></div>', 'See[^n].\n\n[^n]: One\n\n    Two\n'],
    ['pasted <kbd> and <sup> without a written form', '<p><kbd>Esc</kbd> x<sup>2</sup></p>', '<kbd>Esc</kbd> x<sup>2</sup>\n'],
  ])('%s', (_name, html, written) => {
    const fresh = headlessEditor();
    fresh.commands.setContent(html);
    const before = fresh.state.doc.toJSON();
    const saved = saveMarkdown(fresh);
    expect(saved).toBe(written);
    loadMarkdown(fresh, saved);
    expect(fresh.state.doc.toJSON()).toEqual(before);
    fresh.destroy();
  });
});

describe('footnotes in the editor', () => {
  it('typing [^name] makes a reference; references are numbered in order of first use', () => {
    loadMarkdown(editor, 'B[^b] and A[^a] and B again[^b].\n\n[^a]: A.\n\n[^b]: B.\n');
    editor.commands.setTextSelection(after('again') + 2); // past the reference and the full stop
    editor.commands.insertContent(' see [^new');
    const at = editor.state.selection.from;
    const handled = editor.view.someProp('handleTextInput', (f) => f(editor.view, at, at, ']', () => editor.state.tr.insertText(']', at, at)));
    expect(handled).toBe(true);
    const refs: string[] = [];
    editor.state.doc.descendants((node) => {
      if (node.type.name === 'footnoteReference') refs.push(node.attrs.label);
    });
    expect(refs).toEqual(['b', 'a', 'b', 'new']);
    const numbers = (selector: string) => Array.from(editor.view.dom.querySelectorAll(selector), (el) => el.getAttribute('data-number'));
    expect(numbers('sup.footnote-ref')).toEqual(['1', '2', '1', '3']);
    expect(numbers('.footnote-definition')).toEqual(['2', '1']);
    expect(saveMarkdown(editor)).toBe('B[^b] and A[^a] and B again[^b]. see [^new]\n\n[^a]: A.\n\n[^b]: B.\n');
  });
});

describe('footnote numbers as a document arrives in parts', () => {
  // Each part appended at the end, as a long file arrives; the numbers must be those of the
  // whole document counted at once, also where a definition came before its first reference.
  it.each([
    ['references then definitions', ['A[^a] and B[^b].', '[^a]: A.', '[^b]: B.']],
    ['a definition before its first reference', ['A[^a].', '[^b]: B.', 'Now B[^b] and A[^a].', '[^a]: A.']],
    ['many parts of one reference each', Array.from({ length: 30 }, (_, i) => `Note[^n${i % 7}].`)],
  ])('%s', (_name, parts) => {
    const numbers = (selector: string) => Array.from(editor.view.dom.querySelectorAll(selector), (el) => el.getAttribute('data-number'));
    loadMarkdown(editor, `${parts.join('\n\n')}\n`);
    const whole = [numbers('sup.footnote-ref'), numbers('.footnote-definition')];
    loadMarkdown(editor, `${parts[0]}\n`);
    for (const part of parts.slice(1)) {
      const fresh = headlessEditor();
      loadMarkdown(fresh, `${part}\n`);
      const nodes = editor.schema.nodeFromJSON(fresh.state.doc.toJSON()).content;
      fresh.destroy();
      editor.view.dispatch(editor.state.tr.insert(editor.state.doc.content.size, nodes));
    }
    expect([numbers('sup.footnote-ref'), numbers('.footnote-definition')]).toEqual(whole);
  });
});

describe('alerts in the editor', () => {
  it('show their kind; a plain quote or a marker later in the text does not', () => {
    loadMarkdown(editor, '> [!CAUTION]\n> Hot.\n\n> Plain [!NOTE]\n\n- > [!tip]\n  > Nested.\n');
    const quotes = Array.from(editor.view.dom.querySelectorAll('blockquote'), (q) => [q.className, q.getAttribute('data-alert'), q.querySelector('.alert-title')?.textContent ?? null]);
    expect(quotes).toEqual([
      ['alert alert-caution', 'CAUTION', 'Caution'],
      ['', null, null],
      ['alert alert-tip', 'tip', 'Tip'],
    ]);
    // An edit in the block above an alert leaves it an alert, not a plain (italic) quote.
    editor.view.dispatch(editor.state.tr.insertText('!', after('Plain [!NOTE]')));
    expect(editor.view.dom.querySelectorAll('blockquote')[2].className).toBe('alert alert-tip');
    // Typing the marker into a plain quote makes it an alert.
    editor.view.dispatch(editor.state.tr.insertText('[!NOTE] ', after('Plain') - 'Plain'.length));
    expect(editor.view.dom.querySelectorAll('blockquote')[1].className).toBe('alert alert-note');
  });
});
