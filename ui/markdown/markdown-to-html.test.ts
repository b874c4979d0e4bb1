import { describe, expect, it } from 'vitest';
import { escapeHtml, markdownToHtml } from './markdown-to-html';

const inline = (markdown: string) => markdownToHtml(markdown).replace(/^<p>|<\/p>\n$/g, '');

describe('escapeHtml', () => {
  it('escapes the five characters in one pass', () => {
    expect(escapeHtml(`<a href="x">'&amp;'</a>`)).toBe('&lt;a href=&quot;x&quot;&gt;&#39;&amp;amp;&#39;&lt;/a&gt;');
    expect(escapeHtml(42)).toBe('42');
  });
});

describe('wiki links', () => {
  it.each([
    ['[[Page]]', '<a class="wikilink" data-target="Page" href="#">Page</a>'],
    ['[[ Page One ]]', '<a class="wikilink" data-target="Page One" href="#">Page One</a>'],
    ['see [[Page]] now', 'see <a class="wikilink" data-target="Page" href="#">Page</a> now'],
    ['[[A & B]]', '<a class="wikilink" data-target="A &amp; B" href="#">A &amp; B</a>'],
    ['[[Note|the alias]]', '<a class="wikilink" data-target="Note" href="#">the alias</a>'],
    ['[[Note|]]', '<a class="wikilink" data-target="Note|" href="#">Note|</a>'],
    ['[[two\nlines]]', '<a class="wikilink" data-target="two\nlines" href="#">two\nlines</a>'],
    ['[[x]](url)', '<a class="wikilink" data-target="x" href="#">x</a>(url)'],
  ])('%j is a wiki link', (markdown, html) => {
    expect(inline(markdown)).toBe(html);
  });

  it.each([
    ['[[]]'],
    ['[[a[b]]'],
    ['\\[\\[x]]'],
    ['`[[x]]`'],
    ['[[a`]]`'], // the code span started inside wins
  ])('%j is not a wiki link', (markdown) => {
    expect(inline(markdown)).not.toContain('wikilink');
  });

  it('stays literal inside a fenced code block', () => {
    expect(markdownToHtml('```\n[[x]] ==y==\n```\n')).toBe('<pre><code>[[x]] ==y==</code></pre>\n');
  });
});

describe('highlights', () => {
  it.each([
    ['==hi==', '<mark>hi</mark>'],
    ['a ==hi== b', 'a <mark>hi</mark> b'],
    ['==**b**==', '<mark><strong>b</strong></mark>'],
    ['==[[P]]==', '<mark><a class="wikilink" data-target="P" href="#">P</a></mark>'],
    ['x ==`c`==', 'x <mark><code>c</code></mark>'],
  ])('%j is highlighted', (markdown, html) => {
    expect(inline(markdown)).toBe(html);
  });

  it.each([
    ['== hi=='],
    ['==hi =='],
    ['==a=b=='],
    ['==a\nb=='],
    ['\\==x=='],
    ['`==x==`'],
    ['===x==='], // a run of three signs does not open a highlight one sign in
    ['==a `b== c`'], // the code span wins
    ['==a\\=='], // the closing sign is escaped
  ])('%j is not highlighted', (markdown) => {
    expect(inline(markdown)).not.toContain('<mark>');
  });
});

describe('blocks the editor relies on', () => {
  it('writes a fenced block without the converter line break at its end', () => {
    expect(markdownToHtml('```js title\nlet a;\n```\n')).toBe('<pre><code class="language-js">let a;</code></pre>\n');
    expect(markdownToHtml('```\na\n\n```\n')).toBe('<pre><code>a\n</code></pre>\n');
    expect(markdownToHtml('    code\n\n\n')).toBe('<pre><code>code</code></pre>\n');
  });

  it('reads a bullet list of task items as a task list with check states and nesting', () => {
    expect(markdownToHtml('- [ ] open\n- [x] done\n  - [X] nested\n')).toBe(
      '<ul data-type="taskList">\n' +
        '<li data-type="taskItem" data-checked="false">open</li>\n' +
        '<li data-type="taskItem" data-checked="true">done<ul data-type="taskList">\n' +
        '<li data-type="taskItem" data-checked="true">nested</li>\n</ul>\n</li>\n</ul>\n',
    );
  });

  it('keeps the markers of a list that mixes task and plain items as text', () => {
    expect(markdownToHtml('- [ ] task\n- plain\n')).toBe('<ul>\n<li>[ ] task</li>\n<li>plain</li>\n</ul>\n');
    expect(markdownToHtml('1. [x] numbered\n')).toBe('<ol>\n<li>[x] numbered</li>\n</ol>\n');
  });

  it.each([
    ['', ''],
    ['![a](img/pic.png)', '<p><img src="img/pic.png" alt="a"></p>\n'],
    ['a\nb', '<p>a\nb</p>\n'],
    ['<table><tr><td>x</td></tr></table>\n', '<table><tr><td>x</td></tr></table>\n'],
    ['---\nkey: value\n---\n', '<hr>\n<h2>key: value</h2>\n'],
  ])('%j gives %j', (markdown, html) => {
    expect(markdownToHtml(markdown)).toBe(html);
  });
});
