import type { ChainedCommands, Editor } from '@tiptap/core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { loadMarkdown, saveMarkdown } from './document';
import { headlessEditor } from '../testing/headless-editor';

let editor: Editor;
beforeAll(() => {
  editor = headlessEditor();
});
afterAll(() => editor.destroy());

/** Position right after the first `needle` in a textblock. */
function after(needle: string): number {
  let found = -1;
  editor.state.doc.descendants((node, pos) => {
    if (found >= 0) return false;
    const at = node.isTextblock ? node.textContent.indexOf(needle) : -1;
    if (at >= 0) found = pos + 1 + at + needle.length;
    return true;
  });
  if (found < 0) throw new Error(`no block holds ${needle}`);
  return found;
}

const type = (needle: string, text: string) => () => editor.view.dispatch(editor.state.tr.insertText(text, after(needle)));
/** The caret put right after `needle` on its own (as a click does), then `text` typed there. */
const placeAndType = (needle: string, text: string) => () => {
  editor.commands.setTextSelection(after(needle));
  editor.view.dispatch(editor.state.tr.insertText(text));
};
/** The TeX of the formula holding `tex` set to `now`, as its field does. */
const setTex = (tex: string, now: string) => () => {
  let at = -1;
  editor.state.doc.descendants((node, pos) => {
    if (at < 0 && node.type.name.startsWith('math') && node.attrs.tex === tex) at = pos;
  });
  const node = editor.state.doc.nodeAt(at)!;
  editor.view.dispatch(editor.state.tr.setNodeMarkup(at, undefined, { ...node.attrs, tex: now }));
};
/** A table command run with the caret after `needle`. */
const table = (run: (c: ChainedCommands) => ChainedCommands, needle: string) => () => {
  run(editor.chain().setTextSelection(after(needle))).run();
};
const HTML_TABLE = '<table>\n  <tr><th>Name</th><th>Type</th></tr>\n  <tr><td><code>id</code></td><td>string</td></tr>\n</table>\n';
const HTML_TABLE_LINES =
  '<table>\n  <thead>\n    <tr>\n      <th><p>Name</p></th>\n      <th><p>Type</p></th>\n    </tr>\n  </thead>\n  <tbody>\n' +
  '    <tr>\n      <td><p>id</p></td>\n      <td><p>string</p></td>\n    </tr>\n  </tbody>\n</table>\n';
/** HTML around Markdown across blank lines, as READMEs write it: the block before, the HTML, the paragraph after. */
const spanningHtml: [string, string, string, string][] = [
  ['a plain HTML table of Markdown cells', 'Paragraph before', '<table>\n<tr>\n<td>\n\n**bold** text\n\n</td>\n</tr>\n</table>', 'The paragraph after'],
  ['a plain HTML table of two rows apart', '# Heading before', '<table>\n<tr>\n<td>\n\n**bold** *one*\n\n</td>\n<td>\n\n- two\n\n</td>\n</tr>\n\n<tr>\n<td>\n\nthree\n\n</td>\n</tr>\n</table>', 'The paragraph after'],
  ['details with a summary around Markdown', '- a list before', '<details>\n<summary>Click to open</summary>\n\n**bold** text\n\n```sh\nmake\n```\n\n</details>', 'The paragraph after'],
  ['a link around Markdown', 'Paragraph before', '<a href="https://x.example">\n\n**bold** text\n\n</a>', 'The paragraph after'],
  ['a centred div around Markdown', 'Paragraph before', '<div align="center">\n\n# Title **bold**\n\n[![badge](b.svg)](https://x.example)\n\n</div>', 'The paragraph after'],
];
/** HTML left open where a list item opens, around the item's Markdown, the item after it, and the HTML as the item holds it. */
const itemOpeningHtml: [string, string, string][] = [
  ['details opening an item', '- <details>\n\n  **bold** text\n\n  </details>\n- next item', '<details>'],
  ['details and its summary opening an item', '- <details>\n  <summary>More</summary>\n\n  **bold** text\n\n  </details>\n- next item', '<details>\n<summary>More</summary>'],
  ['a centred div opening an ordered item', '1. <div align="center">\n\n   **bold** text\n\n   </div>\n\n2. next item', '<div align="center">'],
  ['a table cell opening an item, closed after it', '1. <table><tr><td>\n\n   **bold** text\n\n   </td></tr></table>\n2. next item', '<table><tr><td>'],
];
/** Lists whose items open with a block other than a paragraph, beside an item HTML opens, and text in that first block. */
const itemOpeningBlocks: [string, string, string][] = [
  ['a heading', '- # Heading item\n- <details>\n\n  **bold** text\n\n  </details>\n- next', 'Heading'],
  ['a fence', '- ```sh\n  make all\n  ```\n- <details>\n  <summary>More</summary>\n\n  **bold** text\n\n  </details>\n- next', 'make'],
  ['a quote', '1. > quoted *line*\n2. <div align="center">\n\n   **bold** text\n\n   </div>\n\n3. next', 'quoted'],
  ['a nested list', '* - inner item\n  - other\n* <details>\n\n  **bold** text\n\n  </details>\n* next', 'inner'],
  ['a setext heading and a rule', '- Title\n  ---\n- * * *\n- <details>\n\n  **bold** text\n\n  </details>\n- next', 'Title'],
  ['a table', '- | key | value |\n  |-----|------:|\n  | a   |     1 |\n- <details>\n\n  **bold** text\n\n  </details>\n- next', 'key'],
];
/**
 * Blocks read through their HTML that leave an element open, the first block after them, and a last block.
 * (A link address holding a character reference is one thing the token table leaves to the HTML route.)
 */
const leftOpenThroughHtml: [string, string, string][] = [
  ['an iframe never closed in a paragraph', 'a <iframe src="https://x.example/">\n\nnext paragraph\n\n# last\n', 'next'],
  ['a table opened in an item of a list the token table cannot build', 'Intro\n\n- [a link](https://x.example/?a=1&amp;b=2)\n- <table><tr><td>\n\n  cell\n\nnext paragraph\n\n- last\n', 'next'],
];
/** A rule put into the first item that holds no text, after its empty paragraph. */
const ruleInEmptyItem = () => {
  let at = -1;
  editor.state.doc.descendants((node, pos) => {
    if (at < 0 && node.type.name === 'listItem' && node.textContent === '') at = pos + node.nodeSize - 1;
  });
  editor.view.dispatch(editor.state.tr.insert(at, editor.schema.nodes.horizontalRule.create()));
};
const newItem = (needle: string, text: string, item = 'listItem') => () => {
  editor.chain().setTextSelection(after(needle)).splitListItem(item).insertContent(text).run();
};

describe('what is written anew follows the file', () => {
  it.each([
    ['bullet character and spacing', '*   a\n*   b\n', type('b', ' x'), '*   a\n*   b x\n'],
    ['a new bullet item', '+ a\n+ b\n\nafter\n', newItem('b', 'c'), '+ a\n+ b\n+ c\n\nafter\n'],
    ['ordered delimiter and numbering of a new item', '1) a\n2) b\n', newItem('b', 'c'), '1) a\n2) b\n3) c\n'],
    ['loose list stays loose', '- a\n\n- b\n', newItem('b', 'c'), '- a\n\n- b\n\n- c\n'],
    ['a rule opening an item is not written as a rule ending the list', '- a\n-\n- c\n', ruleInEmptyItem, '- a\n- ***\n- c\n'],
    ['a rule opening an item of star bullets', '* a\n*\n* c\n', ruleInEmptyItem, '* a\n* ---\n* c\n'],
    ['a new task item', '- [x] a\n- [ ] b\n', newItem('b', 'c', 'taskItem'), '- [x] a\n- [ ] b\n- [ ] c\n'],
    ['nested item under its own indentation', '1.  top\n    * inner\n    * other\n', type('inner', ' x'), '1.  top\n    * inner x\n    * other\n'],
    ['a new nested list takes the form of its list', '* a\n* b\n', () => editor.chain().setTextSelection(after('b')).splitListItem('listItem').insertContent('c').sinkListItem('listItem').run(), '* a\n* b\n  * c\n'],
    ['tilde fence with its info string', '~~~~py title="a"\nx = 1\n~~~~\n', type('x = 1', '0'), '~~~~py title="a"\nx = 10\n~~~~\n'],
    ['indented code', 'text\n\n    x = 1\n    y = 2\n', type('y = 2', '0'), 'text\n\n    x = 1\n    y = 20\n'],
    ['setext heading', 'Title\n=====\n\nSub\n---\n', type('Sub', ' x'), 'Title\n=====\n\nSub x\n---\n'],
    ['ATX heading with closing hashes', '##  Title ##\n', type('Title', ' x'), '##  Title x ##\n'],
    ['underscore emphasis and strong', '_em_ and __strong__\n', type('and', ' x'), '_em_ and x __strong__\n'],
    ['backslash hard break', 'one\\\ntwo\n', type('one', ' x'), 'one x\\\ntwo\n'],
    ['reference, collapsed and shortcut links', '[a][r], [r][] and [r]\n\n[r]: /x\n', type('and', ' x'), '[a][r], [r][] and x [r]\n\n[r]: /x\n'],
    ['text typed at a link\'s end after a click does not join it', '[20.x](https://a.example) notes\n', placeAndType('20.x', 'Q'), '[20.x](https://a.example)Q notes\n'],
    ['an edited reference link stays a reference', '[a][r] and c\n\n[r]: /x\n', type('a', 'x'), '[ax][r] and c\n\n[r]: /x\n'],
    ['an edited collapsed or shortcut link keeps its label', '[r][] and [r] c\n\n[r]: /x\n', type('r', 'x'), '[rx][r] and [r] c\n\n[r]: /x\n'],
    ['an edited link holding a bracket stays a reference', '[a \\[b\\] c][r] d\n\n[r]: /x\n', type('c', 'x'), '[a \\[b\\] cx][r] d\n\n[r]: /x\n'],
    ['autolink and bare address', '<https://a.example> or https://b.example\n', type('or', ' x'), '<https://a.example> or x https://b.example\n'],
    ['entities as written', 'a&nbsp;b &copy; c\n', type('c', 'x'), 'a&nbsp;b &copy; cx\n'],
    ['no escape inside words', 'a_b and c\n', type('c', 'x'), 'a_b and cx\n'],
    ['double tilde strikethrough', '~~gone~~ and c\n', type('c', 'x'), '~~gone~~ and cx\n'],
    ['GitHub alert', '> [!NOTE]\n> Read this.\n', type('this', ' x'), '> [!NOTE]\n> Read this x.\n'],
    ['text typed after a link written inside brackets stays after them', '[foo [bar](/uri)](/uri)\n', type('](/uri)', ' Q'), '[foo [bar](/uri)](/uri) Q\n'],
    ['link holding code, bold around code', '[the `foo` option](u) and **`x`**.\n', type('and', ' y'), '[the `foo` option](u) and y **`x`**.\n'],
    ['hard-wrapped paragraph: one word, one line', 'one two\nthree four\nfive six\n', type('three', ' X'), 'one two\nthree X four\nfive six\n'],
    ['two spaces between sentences stay', 'One.  Two three.\nFour.  Five.\n', type('three', 'X'), 'One.  Two threeX.\nFour.  Five.\n'],
    ['a line that starts with inline HTML stays a line', 'one\n<kbd>K</kbd> two\n<br>three\n', type('one', 'X'), 'oneX\n<kbd>K</kbd> two\n<br>three\n'],
    ['quote keeps its other lines', '> one\n> two\n>\n> three\n', type('three', ' x'), '> one\n> two\n>\n> three x\n'],
    ['table cell, column alignment kept', '| a | b |\n|:-:|--:|\n| 1 | 2 |\n| 3 | 4 |\n', type('3', 'x'), '| a | b |\n|:-:|--:|\n| 1 | 2 |\n| 3x | 4 |\n'],
    ['each hard break keeps its own form', 'one  \ntwo\\\nthree\n', type('one', ' x'), 'one x  \ntwo\\\nthree\n'],
    ['a backslash hard break after a space or before an indented line', 'one \\\n  two\n', type('one', ' x'), 'one x \\\n  two\n'],
    ['character references beside an escape: one space stays one', 'a &copy; b&nbsp;c and \\*star\\* end\n', type('end', 'x'), 'a &copy; b&nbsp;c and \\*star\\* endx\n'],
    ['character references in the edited text', 'a &copy; b&nbsp;c and \\*star\\* end\n', type('and', 'x'), 'a &copy; b&nbsp;c andx \\*star\\* end\n'],
    ['an alert marker stays unescaped where the rest of its paragraph is converted', '> [!NOTE]\n> see https://x.example/a_b and more\n', type('a_b', 'c'), '> [!NOTE]\n> see [https\\://x.example/a_bc](https://x.example/a_b) and more\n'],
    ['a line that starts with inline code stays a line', 'Install it with\n`node-addon-api` and more.\n', type('with', 'X'), 'Install it withX\n`node-addon-api` and more.\n'],
    ['table cell with a pipe', '| a | b |\n|---|---|\n| 1 | 2 |\n', type('2', '|3'), '| a | b |\n|---|---|\n| 1 | 2\\|3 |\n'],
    ['an HTML table stays HTML: one cell edited, one cell changed', '<table>\n  <tr><th>Name</th><th>Type</th></tr>\n  <tr><td><code>id</code></td><td>string</td></tr>\n</table>\n',
      type('string', 's'), '<table>\n  <tr><th>Name</th><th>Type</th></tr>\n  <tr><td><code>id</code></td><td>strings</td></tr>\n</table>\n'],
    ['the editor\'s own task-list HTML keeps its checked states', 'Intro\n\n<ul data-type="taskList"><li data-type="taskItem" data-checked="true"><p>Done</p></li><li data-type="taskItem" data-checked="false"><p>Open</p></li></ul>\n',
      type('Intro', 'X'), 'IntroX\n\n<ul data-type="taskList"><li data-type="taskItem" data-checked="true"><p>Done</p></li><li data-type="taskItem" data-checked="false"><p>Open</p></li></ul>\n'],
    ['task-list HTML around Markdown across blank lines stays HTML', '<ul data-type="taskList">\n<li data-type="taskItem" data-checked="true">\n\nDone *task*\n\n</li>\n</ul>\n\nend\n',
      type('Done', 'X'), '<ul data-type="taskList">\n<li data-type="taskItem" data-checked="true">\n\nDoneX *task*\n\n</li>\n</ul>\n\nend\n'],
    ['an HTML table the reader would drop part of, open across blank lines, stays HTML', '<table class="x">\n<tr><td>\n\nA *b*\n\n</td></tr>\n</table>\n\nend\n',
      type('end', 'X'), '<table class="x">\n<tr><td>\n\nA *b*\n\n</td></tr>\n</table>\n\nendX\n'],
    ...spanningHtml.flatMap(([name, before, inner, after]): [string, string, () => void, string][] => {
      const file = `${before}\n\n${inner}\n\n${after}\n`;
      return [
        [`${name}: an edit in its Markdown`, file, type('bold', 'X'), file.replace('bold', 'boldX')],
        [`${name}: an edit in the paragraph after it`, file, type('after', 'X'), file.replace('after', 'afterX')],
        [`${name}: an edit in the block before it`, file, type('before', 'X'), file.replace('before', 'beforeX')],
      ];
    }),
    ...itemOpeningHtml.flatMap(([name, list]): [string, string, () => void, string][] => {
      const file = `Paragraph before\n\n${list}\n\nThe paragraph after\n`;
      return [
        [`${name}: an edit in its Markdown`, file, type('bold', 'X'), file.replace('bold', 'boldX')],
        [`${name}: an edit in the next item`, file, type('next', 'X'), file.replace('next', 'nextX')],
        [`${name}: an edit in the paragraph after the list`, file, type('after', 'X'), file.replace('after', 'afterX')],
      ];
    }),
    ...itemOpeningBlocks.flatMap(([name, list, opening]): [string, string, () => void, string][] => {
      const file = `${list}\n\nEnd para\n`;
      return [
        [`an item opening with ${name}, beside HTML: an edit in the HTML's Markdown`, file, type('bold', 'X'), file.replace('bold', 'boldX')],
        [`an item opening with ${name}, beside HTML: an edit in that block`, file, type(opening, 'X'), file.replace(opening, `${opening}X`)],
        [`an item opening with ${name}, beside HTML: an edit in the next item`, file, type('next', 'X'), file.replace('next', 'nextX')],
        [`an item opening with ${name}, beside HTML: an edit after the list`, file, type('End', 'X'), file.replace('End', 'EndX')],
      ];
    }),
    ...leftOpenThroughHtml.flatMap(([name, file, needle]): [string, string, () => void, string][] => [
      [`${name}: an edit in the block after it`, file, type(needle, 'X'), file.replace(needle, `${needle}X`)],
      [`${name}: an edit in the last block`, file, type('last', 'X'), file.replace('last', 'lastX')],
    ]),
    ['an HTML table whose rows stand apart: an edit in the paragraph after it', '<table>\n<tr><td>one</td></tr>\n\n<tr><td>two</td></tr>\n</table>\n\nafter\n',
      type('after', 'X'), '<table>\n<tr><td>one</td></tr>\n\n<tr><td>two</td></tr>\n</table>\n\nafterX\n'],
    ['an HTML table gains a row: only the row is written', HTML_TABLE, table((c) => c.addRowAfter().goToNextCell().insertContent('name'), 'string'),
      '<table>\n  <tr><th>Name</th><th>Type</th></tr>\n  <tr><td><code>id</code></td><td>string</td></tr>\n  <tr><td>name</td><td></td></tr>\n</table>\n'],
    ['an HTML table loses a row', HTML_TABLE, table((c) => c.deleteRow(), 'string'), '<table>\n  <tr><th>Name</th><th>Type</th></tr>\n</table>\n'],
    ['an HTML table gains a column: one cell in each row', HTML_TABLE, table((c) => c.addColumnBefore(), 'Type'),
      '<table>\n  <tr><th>Name</th><th></th><th>Type</th></tr>\n  <tr><td><code>id</code></td><td></td><td>string</td></tr>\n</table>\n'],
    ['an HTML table loses its first column', HTML_TABLE, table((c) => c.deleteColumn(), 'Name'), '<table>\n  <tr><th>Type</th></tr>\n  <tr><td>string</td></tr>\n</table>\n'],
    ['an HTML table of one tag a line gains a row in its body, and a cell is edited', HTML_TABLE_LINES, table((c) => c.addRowBefore().insertContent('x'), 'string'),
      HTML_TABLE_LINES.replace('  <tbody>\n', '  <tbody>\n    <tr>\n      <td><p></p></td>\n      <td><p></p></td>\n    </tr>\n').replace('string', 'stringx')],
    ['an HTML table cell of two paragraphs', HTML_TABLE, table((c) => c.splitBlock().insertContent('more'), 'string'),
      HTML_TABLE.replace('string', '<p>string</p><p>more</p>')],
    ['an HTML table that HTML edits cannot follow is written as HTML, not as a pipe table', HTML_TABLE, table((c) => c.setCodeBlock(), 'string'),
      '<table><tbody><tr><th><p>Name</p></th><th><p>Type</p></th></tr><tr><td><p><code>id</code></p></td><td><pre><code>string</code></pre></td></tr></tbody></table>\n'],
    ['an alert of two paragraphs, the second edited', '> [!WARNING]\n> One.\n>\n> Two.\n', type('Two', ' x'), '> [!WARNING]\n> One.\n>\n> Two x.\n'],
    ['an alert\'s kind as written', '> [!tip]\n> Use it.\n', type('Use', 'd'), '> [!tip]\n> Used it.\n'],
    ['inline math as written', 'Euler, *said*: $e^{i\\pi} + 1 = 0$ and more\n', type('Euler', ' x'), 'Euler x, *said*: $e^{i\\pi} + 1 = 0$ and more\n'],
    ['GitHub\'s backtick math and display math in text', 'a, b: $`\\sqrt{3}`$ b $$x$$ c\n', type('a', 'x'), 'ax, b: $`\\sqrt{3}`$ b $$x$$ c\n'],
    ['prices are not math', 'costs $5 and $6 _now_\n', type('6', '0'), 'costs $5 and $60 _now_\n'],
    ['a formula\'s TeX edited, nothing else', 'a $x^2$ and $y$ b\n', setTex('x^2', 'x^3'), 'a $x^3$ and $y$ b\n'],
    ['a display formula\'s TeX edited', 'Before\n\n$$\n\\int_0^1 x\\,dx\n$$\n\nafter\n', setTex('\n\\int_0^1 x\\,dx\n', '\n\\int_0^2 x\\,dx\n'), 'Before\n\n$$\n\\int_0^2 x\\,dx\n$$\n\nafter\n'],
    ['a math fence\'s TeX edited', '~~~~math\nx^2\n~~~~\n', setTex('x^2\n', 'x^3\n'), '~~~~math\nx^3\n~~~~\n'],
    ['a digit typed right after a formula keeps it a formula', 'a $x$ b\n', () => {
      let at = -1;
      editor.state.doc.descendants((node, pos) => {
        if (node.type.name === 'mathInline') at = pos + node.nodeSize;
      });
      editor.view.dispatch(editor.state.tr.insertText('5', at));
    }, 'a $`x`$5 b\n'],
    ['TeX that does not parse is kept, the text around it edited', 'bad: $\\frac{1}{$ here\n', type('bad', '!'), 'bad!: $\\frac{1}{$ here\n'],
  ])('%s', (_name, source, edit, written) => {
    loadMarkdown(editor, source);
    edit();
    const saved = saveMarkdown(editor);
    expect(saved).toBe(written);
    expect(saved).not.toMatch(/^[ \t]+$/m);
    // Saving is a fixed point: opened again, it writes itself.
    loadMarkdown(editor, saved);
    editor.view.dispatch(editor.state.tr.insertText('', 1));
    expect(saveMarkdown(editor)).toBe(saved);
  });
});

describe('HTML left open where a list item opens', () => {
  it.each(itemOpeningHtml)('%s: the item holds it as written, its Markdown as blocks of their own', (_name, list, html) => {
    loadMarkdown(editor, `${list}\n`);
    const item = editor.state.doc.firstChild!.firstChild!;
    // The empty paragraph an item must begin with, then the HTML and the Markdown after it.
    expect(item.childCount).toBe(4);
    expect(item.child(0).type.name).toBe('paragraph');
    expect(item.child(0).childCount).toBe(0);
    expect(item.child(1).type.name).toBe('htmlBlock');
    expect(item.child(1).attrs.html).toBe(html);
    expect(item.child(2).textContent).toBe('bold text');
    expect(item.child(3).type.name).toBe('htmlBlock');
  });

  it('text typed into the empty paragraph before the HTML is written on the item\'s line', () => {
    loadMarkdown(editor, '- <details>\n\n  **bold** text\n\n  </details>\n- next\n');
    editor.view.dispatch(editor.state.tr.insertText('Intro', 3));
    const saved = saveMarkdown(editor);
    // A blank line between the item's blocks, as between the others: the list is loose.
    expect(saved).toBe('- Intro\n\n  <details>\n\n  **bold** text\n\n  </details>\n- next\n');
    const edited = editor.state.doc.toJSON();
    loadMarkdown(editor, saved);
    expect(editor.state.doc.toJSON()).toEqual(edited);
  });
});

describe('a block read through its HTML that leaves an element open', () => {
  it.each(leftOpenThroughHtml)('%s: is kept as written, and the blocks after it are their own', (_name, file) => {
    loadMarkdown(editor, file);
    const kept = editor.state.doc.child(file.startsWith('Intro') ? 1 : 0);
    expect(kept.type.name).toBe('htmlBlock');
    expect(`${kept.attrs.html}\n\nnext paragraph`).toBe(file.slice(file.indexOf(kept.attrs.html), file.indexOf('next paragraph') + 'next paragraph'.length));
    const last = editor.state.doc.lastChild!;
    expect(last.textContent).toBe('last');
  });
});

describe('a new block in an opened file is written the way the file writes', () => {
  it.each([
    ['bullet character, spacing and a tight list', '* a\n* b\n\nend\n', '<ul><li><p>x</p></li><li><p>y</p></li></ul>', '* a\n* b\n\nend\n\n* x\n* y\n'],
    ['ordered delimiter and spacing', '1)  a\n2)  b\n\nend\n', '<ol><li><p>x</p></li></ol>', '1)  a\n2)  b\n\nend\n\n1)  x\n'],
    ['fence character and length', '````\nc\n````\n', '<pre><code>z</code></pre>', '````\nc\n````\n\n````\nz\n````\n'],
    ['setext headings', 'Title\n=====\n\ntext\n', '<h2>New part</h2>', 'Title\n=====\n\ntext\n\nNew part\n--------\n'],
    ['underscore emphasis and strong, backslash breaks', '_a_ and __b__ c\\\nd\n', '<p><em>e</em> <strong>s</strong> l1<br>l2</p>', '_a_ and __b__ c\\\nd\n\n_e_ __s__ l1\\\nl2\n'],
    ['the default where the file\'s form would read differently', '_a_ b\n', '<p>foo<em>bar</em>baz</p>', '_a_ b\n\nfoo*bar*baz\n'],
  ])('%s', (_name, source, added, written) => {
    loadMarkdown(editor, source);
    editor.commands.insertContentAt(editor.state.doc.content.size, added);
    const saved = saveMarkdown(editor);
    expect(saved).toBe(written);
    const edited = editor.state.doc.toJSON();
    loadMarkdown(editor, saved);
    expect(editor.state.doc.toJSON()).toEqual(edited);
  });
});

describe('a document made in the editor', () => {
  it('is written in the converter defaults, tables as pipe tables, without lines of only white space', () => {
    // An editor never given a file, as a new window's.
    const editor = headlessEditor();
    editor.commands.setContent(
      '<h2>Plan</h2><ul><li><p>one</p></li><li><p>two</p></li></ul><p><s>old</s> <em>new</em></p>' +
        '<table><tr><th align="left"><p>Key</p></th><th align="right"><p>Value</p></th></tr><tr><td align="left"><p>a|b</p></td><td align="right"><p>1</p></td></tr></table>',
    );
    const before = editor.state.doc;
    const saved = saveMarkdown(editor);
    expect(saved).toBe(
      '## Plan\n\n-   one\n\n-   two\n\n~~old~~ *new*\n\n| Key  | Value |\n| :--- | ----: |\n| a\\|b |     1 |\n',
    );
    loadMarkdown(editor, saved);
    expect(editor.state.doc.toJSON()).toEqual(before.toJSON());
    editor.destroy();
  });
});

describe('written from the nodes where the HTML route wrote noise', () => {
  it.each([
    ['an empty line in a quote has no trailing space', '<blockquote><p>a</p><p>b</p></blockquote>', '> a\n>\n> b\n', '> a\n> \n> b\n'],
    ['an empty item and an empty heading have none either', '<h2></h2><ul><li><p></p></li><li><p>b</p></li></ul>', '##\n\n-\n\n-   b\n', '## \n\n-   \n\n-   b\n'],
    ['a "-" or "1." mid-line is not escaped after a mark', '<p><strong>x</strong>-y <em>z</em>1. w</p>', '**x**-y *z*1. w\n', '**x**\\-y *z*1\\. w\n'],
    ['two code blocks in a row get a blank line between them', '<pre><code>a</code></pre><pre><code>b</code></pre>', '```\na\n```\n\n```\nb\n```\n', '```\na\n```\n```\nb\n```\n'],
    ['a no-break space ending a paragraph stays', '<p>a\u00a0</p>', 'a\u00a0\n', 'a\n'],
  ])('%s', (_name, html, written, _byHtml) => {
    const editor = headlessEditor();
    editor.commands.setContent(html);
    const before = editor.state.doc.toJSON();
    const saved = saveMarkdown(editor);
    expect(saved).toBe(written);
    loadMarkdown(editor, saved);
    expect(editor.state.doc.toJSON()).toEqual(before);
    editor.destroy();
  });
});

describe('footnotes, inline HTML, linked pictures and links holding code survive', () => {
  const file =
    'Intro.\n\nPress <kbd>Ctrl</kbd>+<sup>S</sup> now[^1], see [the `foo` option](docs/x.md) and **`x`**.\n' +
    '[![npm](badge.svg)](https://npm.im/x) <x-y> <span class="a">b</span><br>\n\n[^1]: The note.\n';
  const constructs = ['<kbd>Ctrl</kbd>', '<sup>S</sup>', '[^1]', '[the `foo` option](docs/x.md)', '**`x`**', '[^1]: The note.',
    '[![npm](badge.svg)](https://npm.im/x)', '<x-y> <span class="a">b</span><br>'];

  it.each([
    ['an edit elsewhere', 'Intro'],
    ['an edit in their own paragraph', 'now'],
  ])('%s: same source text and, reopened, the same document', (_name, needle) => {
    loadMarkdown(editor, file);
    type(needle, ' more')();
    const edited = editor.state.doc;
    const saved = saveMarkdown(editor);
    for (const construct of constructs) expect(saved).toContain(construct);
    const kinds = new Set<string>();
    edited.descendants((node) => {
      kinds.add(node.type.name);
      node.marks.forEach((mark) => kinds.add(mark.type.name));
    });
    for (const kind of ['footnoteReference', 'footnoteDefinition', 'inlineHtml', 'htmlToken', 'image', 'link']) expect(kinds).toContain(kind);
    expect(saved.split('\n').filter((line, i) => line !== file.split('\n')[i])).toHaveLength(1);
    loadMarkdown(editor, saved);
    expect(editor.state.doc.toJSON()).toEqual(edited.toJSON());
  });
});
