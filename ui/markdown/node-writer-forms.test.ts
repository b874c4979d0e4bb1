import type { Node as ProseMirrorNode } from '@tiptap/pm/model';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { escapeHtml, markdownToHtml } from './markdown-to-html';
import { nodesToMarkdown } from './node-to-markdown';
import { appMarkdown, headlessEditor, type AppMarkdown } from '../testing/headless-editor';

// The node writer's forms, on documents given as the editor's HTML.
const writer = headlessEditor();
afterAll(() => writer.destroy());

/** The editor's document for `html`, written by the node writer. */
function htmlToMarkdown(html: string): string {
  writer.commands.setContent(html);
  const nodes: ProseMirrorNode[] = [];
  writer.state.doc.forEach((node) => nodes.push(node));
  // The editor's one empty paragraph stands for an empty document.
  if (nodes.length === 1 && nodes[0].type.name === 'paragraph' && nodes[0].childCount === 0) return '\n';
  return nodesToMarkdown(nodes);
}

/** The editor's form of a task item. */
const taskItem = (checked: boolean, inner: string) =>
  `<li data-type="taskItem" data-checked="${checked}"><label><input type="checkbox"${checked ? ' checked="checked"' : ''}><span></span></label><div>${inner}</div></li>`;

describe('document shape', () => {
  it('writes an empty document as a single line break', () => {
    expect(htmlToMarkdown('<p></p>')).toBe('\n');
  });

  it('never leaves three line breaks outside code and always ends with exactly one', () => {
    const html = '<p>a</p><p></p><p></p><ul><li><p>b</p></li></ul><p></p><hr><blockquote><p>c</p></blockquote><p></p>';
    const markdown = htmlToMarkdown(html);
    expect(markdown).not.toMatch(/\n\n\n/);
    expect(markdown).toMatch(/[^\n]\n$/);
    expect(markdown).toBe('a\n\n-   b\n\n---\n\n> c\n');
  });

  it('writes a bullet list loose, with no line of only white space', () => {
    expect(htmlToMarkdown('<p>x</p><ul><li><p>one</p></li><li><p>two</p></li></ul><p>y</p>')).toBe(
      'x\n\n-   one\n\n-   two\n\ny\n',
    );
  });

  it('keeps empty list items, quotes and headings, and drops empty paragraphs', () => {
    const markdown = htmlToMarkdown('<blockquote><p></p></blockquote><p></p><h1></h1><ul><li><p></p></li></ul>');
    expect(markdownToHtml(markdown)).toBe('<blockquote>\n</blockquote>\n<h1></h1>\n<ul>\n<li></li>\n</ul>\n');
  });

  it('separates two lists of one kind so they read back as two', () => {
    const markdown = htmlToMarkdown('<ul><li><p>a</p></li></ul><ul data-type="taskList">' + taskItem(false, '<p>b</p>') + '</ul>');
    expect(markdownToHtml(markdown)).toMatch(/^<ul>\n<li>a<\/li>\n<\/ul>\n<!-- --><ul data-type="taskList">/);
  });
});

describe('plain text stays plain text', () => {
  let app: AppMarkdown;
  beforeAll(() => {
    app = appMarkdown();
  });
  afterAll(() => app.destroy());

  it.each([
    '# not a heading',
    '#',
    '- not a list',
    '+ not a list',
    '> not a quote',
    '1. not a list',
    '1) not a list',
    '===',
    'a ==b== c',
    '===x===',
    'a ~b~ c',
    '~~~',
    'a <tag> b',
    '<!-- comment -->',
    '[[x]]',
    '[x](y)',
    '&amp; and &#35;',
    '*a* _b_ `c` \\ ]',
    'see www.example.com or https://example.com',
    'mail me@example.com',
  ])('%j', (text) => {
    // Copied as Markdown and pasted back.
    const html = `<p>${escapeHtml(text)}</p>`;
    expect(markdownToHtml(htmlToMarkdown(html))).toBe(`${html}\n`);
    // Typed into a new document, saved, and the file opened again.
    const { editor } = app;
    const typed = editor.schema.nodes.paragraph.create(null, editor.schema.text(text));
    editor.view.dispatch(editor.state.tr.replaceWith(0, editor.state.doc.content.size, typed));
    expect(app.open(app.writeAnew()).toJSON()).toEqual({ type: 'doc', content: [typed.toJSON()] });
  });

  it('keeps a line start after a hard break as text', () => {
    expect(markdownToHtml(htmlToMarkdown('<p>a<br># b<br>- c</p>'))).toBe('<p>a<br># b<br>- c</p>\n');
  });

  it('does not turn "!" before a link into an image', () => {
    expect(markdownToHtml(htmlToMarkdown('<p>wow!<a href="u">x</a></p>'))).toBe('<p>wow!<a href="u">x</a></p>\n');
  });

  it('keeps closing hashes and line breaks of a heading inside the heading', () => {
    // The `<br>` as written is carried along, so the editor writes it back in that form.
    expect(markdownToHtml(htmlToMarkdown('<h2>C #<br>and C ##</h2>'))).toBe('<h2>C #<br data-md-open="&lt;br&gt;">and C ##</h2>\n');
  });
});

describe('marks', () => {
  it.each([
    ['<strong><em>x</em></strong>', '***x***', '<em><strong>x</strong></em>'],
    ['<mark>hi</mark>', '==hi==', '<mark>hi</mark>'],
    ['<mark>a=b</mark>', '<mark>a=b</mark>', '<mark>a=b</mark>'],
    ['<mark>a<br>b</mark>', '<mark>a  \nb</mark>', '<mark>a<br>b</mark>'],
    ['x=<mark>y</mark>', 'x=<mark>y</mark>', 'x=<mark>y</mark>'],
    ['<u>under</u>', '<u>under</u>', '<u>under</u>'],
    ['<u><strong>b</strong></u>', '**<u>b</u>**', '<strong><u>b</u></strong>'],
    ['<s>gone</s>', '~~gone~~', '<del>gone</del>'],
    ['<a class="wikilink" data-target="Page" href="#">edited text</a>', '[[Page|edited text]]', '<a class="wikilink" data-target="Page" href="#">edited text</a>'],
    ['<a class="wikilink" data-target="Page" href="#">a|b</a>', '[[Page]]', '<a class="wikilink" data-target="Page" href="#">Page</a>'],
    [
      '<a class="wikilink" data-target="a]b" href="#">a]b</a>',
      '<a class="wikilink" data-target="a]b" href="#">a]b</a>',
      '<a class="wikilink" data-target="a]b" href="#">a]b</a>',
    ],
  ])('%j is written as %j and reads back', (html, markdown, readBack) => {
    expect(htmlToMarkdown(`<p>${html}</p>`)).toBe(`${markdown}\n`);
    expect(markdownToHtml(markdown)).toBe(`<p>${readBack}</p>\n`);
  });
});

describe('code', () => {
  it('writes the code text as it is, its empty lines included', () => {
    expect(htmlToMarkdown('<pre><code class="language-js">a\n\n\n\nb</code></pre>')).toBe('```js\na\n\n\n\nb\n```\n');
    expect(markdownToHtml('```js\na\n\n\n\nb\n```\n')).toBe('<pre><code class="language-js">a\n\n\n\nb</code></pre>\n');
  });

  it('keeps empty lines of code inside a list item', () => {
    const html = '<ul><li><p>x</p><pre><code>a\n\n\nb</code></pre></li></ul>';
    expect(htmlToMarkdown(html)).toBe('-   x\n\n    ```\n    a\n\n\n    b\n    ```\n');
    expect(markdownToHtml(htmlToMarkdown(html))).toContain('<pre><code>a\n\n\nb</code></pre>');
  });

  it('lengthens the fence past any fence in the code', () => {
    const html = '<pre><code>```\nx\n````</code></pre>';
    const markdown = htmlToMarkdown(html);
    expect(markdown).toBe('`````\n```\nx\n````\n`````\n');
    expect(markdownToHtml(markdown)).toBe(`${html}\n`);
  });

  it('keeps code blocks that are empty or white space', () => {
    expect(htmlToMarkdown('<pre><code></code></pre>')).toBe('```\n```\n');
    expect(markdownToHtml(htmlToMarkdown('<pre><code>  \n</code></pre>'))).toBe('<pre><code>  \n</code></pre>\n');
  });

  it('writes a text that holds the empty-line marker candidates unchanged', () => {
    const html = '<pre><code>\uE000\n\nx</code></pre>';
    expect(markdownToHtml(htmlToMarkdown(html))).toBe(`${html}\n`);
  });
});

describe('blocks stored as HTML', () => {
  it('writes a table as one HTML block that keeps code with empty lines whole', () => {
    const table = '<table><tbody><tr><td><pre><code>a\n\n\nb</code></pre></td></tr></tbody></table>';
    const markdown = htmlToMarkdown(`<p>x</p>${table}<p>y</p>`);
    expect(markdown).toBe('x\n\n<table><tbody><tr><td><pre><code>a&#10;&#10;&#10;b</code></pre></td></tr></tbody></table>\n\ny\n');
    const readBack = document.createElement('div');
    readBack.innerHTML = markdownToHtml(markdown);
    expect(readBack.querySelector('table code')?.textContent).toBe('a\n\n\nb');
    expect(readBack.querySelector('p:last-child')?.textContent).toBe('y');
  });

  it('writes a lettered list as HTML and a numbered one as Markdown', () => {
    expect(htmlToMarkdown('<ol type="a"><li><p>x</p></li></ol>')).toBe('<ol type="a"><li><p>x</p></li></ol>\n');
    expect(htmlToMarkdown('<ol start="3"><li><p>x</p></li></ol>')).toBe('3.  x\n');
  });

  it('writes a sized image as HTML without its title, and drops images and frames without a source', () => {
    expect(htmlToMarkdown('<img src="a.png" alt="A &amp; B" title="t" width="50">')).toBe('<img src="a.png" alt="A &amp; B" width="50">\n');
    expect(htmlToMarkdown('<img src="a.png" width="50">')).toBe('<img src="a.png" width="50">\n');
    expect(htmlToMarkdown('<p>a</p><img src=""><iframe src=""></iframe><p>b</p>')).toBe('a\n\nb\n');
  });

  it('writes an embedded frame with its size and fixed attributes', () => {
    expect(htmlToMarkdown('<iframe src="https://e.com/v?a=1&amp;b=2" width="320" height="180" allow="x"></iframe>')).toBe(
      '<iframe src="https://e.com/v?a=1&amp;b=2" width="320" height="180" frameborder="0" allowfullscreen referrerpolicy="strict-origin-when-cross-origin"></iframe>\n',
    );
  });

  it('writes a Markdown image that reads back with the same description, address and title', () => {
    const markdown = htmlToMarkdown('<img src="my pic.png" alt="a]b" title="say &quot;hi&quot;">');
    expect(markdown).toBe('![a\\]b](<my pic.png> "say \\"hi\\"")\n');
    const img = document.createElement('div');
    img.innerHTML = markdownToHtml(markdown);
    const el = img.querySelector('img')!;
    expect([decodeURI(el.getAttribute('src')!), el.getAttribute('alt'), el.getAttribute('title')]).toEqual(['my pic.png', 'a]b', 'say "hi"']);
  });
});

describe('task lists', () => {
  it('writes GitHub task items, nested ones indented under their parent', () => {
    const html =
      '<ul data-type="taskList">' +
      taskItem(true, '<p>done</p><ul data-type="taskList">' + taskItem(false, '<p>child</p>') + '</ul>') +
      taskItem(false, '<p>open</p>') +
      '</ul>';
    const markdown = htmlToMarkdown(html);
    expect(markdown).toBe('- [x] done\n\n  - [ ] child\n- [ ] open\n');
    expect(markdownToHtml(markdown)).toBe(
      '<ul data-type="taskList">\n' +
        '<li data-type="taskItem" data-checked="true"><p>done</p>\n<ul data-type="taskList">\n' +
        '<li data-type="taskItem" data-checked="false">child</li>\n</ul>\n</li>\n' +
        '<li data-type="taskItem" data-checked="false"><p>open</p>\n</li>\n</ul>\n',
    );
  });
});

describe('tables', () => {
  const cell = (tag: string, text: string, attrs = '') => `<${tag} colspan="1" rowspan="1"${attrs}><p>${text}</p></${tag}>`;
  const table = (rows: string[][], attrs: string[] = []) =>
    `<table style="min-width: 50px;"><colgroup><col style="min-width: 25px;"></colgroup><tbody>${rows
      .map((row, r) => `<tr>${row.map((text, c) => cell(r === 0 ? 'th' : 'td', text, attrs[c] ?? '')).join('')}</tr>`)
      .join('')}</tbody></table>`;

  it('writes a pipe table with its alignment, padded, pipes and breaks in the forms GitHub reads', () => {
    const html = table([['Name', 'Size', 'Note'], ['a|b', '10', 'x<br>y'], ['<code>c|d</code>', '2', '<strong>z</strong>']], ['', ' align="right"', ' align="center"']);
    const markdown = htmlToMarkdown(html);
    expect(markdown).toBe(
      '| Name   | Size |  Note  |\n| ------ | ---: | :----: |\n| a\\|b   |   10 | x<br>y |\n| `c\\|d` |    2 | **z**  |\n',
    );
    expect(markdownToHtml(markdown)).toContain('<td align="right">10</td>');
    expect(markdownToHtml(markdown)).toContain('<td>a|b</td>');
    expect(markdownToHtml(markdown)).toContain('<td><code>c|d</code></td>');
    expect(markdownToHtml(markdown)).toContain('<td align="center">x<br data-md-open="&lt;br&gt;">y</td>');
  });

  it.each([
    ['merged cells', '<table><tbody><tr><th colspan="2"><p>a</p></th></tr><tr><td><p>b</p></td><td><p>c</p></td></tr></tbody></table>'],
    ['a list in a cell', '<table><tbody><tr><th><p>a</p></th></tr><tr><td><ul><li><p>b</p></li></ul></td></tr></tbody></table>'],
    ['no header row', '<table><tbody><tr><td><p>a</p></td></tr></tbody></table>'],
    ['a set column width', '<table><tbody><tr><th colwidth="120"><p>a</p></th></tr></tbody></table>'],
  ])('writes a table a pipe table cannot hold as clean HTML: %s', (_name, html) => {
    const markdown = htmlToMarkdown(html.replace('<table>', '<table style="min-width: 50px;"><colgroup><col style="min-width: 25px;"></colgroup>'));
    expect(markdown).toMatch(/^<table>/);
    expect(markdown).not.toMatch(/style=|colgroup|colspan="1"|rowspan="1"/);
  });
});
