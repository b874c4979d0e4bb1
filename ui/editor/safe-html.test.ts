import { describe, expect, it } from 'vitest';
import { renderHtmlBlock } from './html-block';
import { safeFragment } from './safe-html';

const shown = (html: string) => {
  const box = document.createElement('div');
  box.appendChild(safeFragment(html));
  return box.innerHTML;
};

describe('HTML from a document, made safe to show', () => {
  it.each([
    ['layout and text kept', '<div align="center"><h1>T</h1><p>a <b>b</b></p></div>', '<div align="center"><h1>T</h1><p>a <b>b</b></p></div>'],
    ['scripts, styles and frames dropped whole', '<p>a<script>alert(1)</script><style>p{}</style><iframe src="x"></iframe>b</p>', '<p>ab</p>'],
    ['event handlers, styles and classes dropped', '<div onclick="x()" style="color:red" class="c" title="t"><img src="a.png" onerror="x()"></div>',
      '<div title="t"><img src="a.png" referrerpolicy="no-referrer" loading="lazy"></div>'],
    ['links lose their address, kept as the title; script addresses not even that', '<a href="https://a.example">a</a><a href="javascript:x()">b</a>',
      '<span class="html-link" title="https://a.example">a</span><span class="html-link">b</span>'],
    ['script addresses of pictures dropped', '<img src="javascript:x()" alt="p">', '<img alt="p" referrerpolicy="no-referrer" loading="lazy">'],
    ['unknown elements keep their text, forms and SVG go', '<x-card>in <form><input value="v"></form><svg><script>1</script></svg></x-card>', 'in '],
    ['a task item\'s state stays, other data attributes go', '<ul data-type="taskList"><li data-type="taskItem" data-checked="true">a</li><li data-checked="maybe">b</li></ul>',
      '<ul><li data-checked="true">a</li><li>b</li></ul>'],
    ['details stay details', '<details open><summary>More</summary>text</details>', '<details open=""><summary>More</summary>text</details>'],
  ])('%s', (_name, html, expected) => {
    expect(shown(html)).toBe(expected);
  });

  it('a block that shows nothing is shown as its source', () => {
    expect(renderHtmlBlock('</div>').outerHTML).toBe(
      '<div data-html-block="&lt;/div&gt;" contenteditable="false" class="html-block html-block--source"><code>&lt;/div&gt;</code></div>',
    );
    expect(renderHtmlBlock('<p align="center"><img src="a.png"></p>').classList.contains('html-block--source')).toBe(false);
  });

  it('a line of breaks between paragraphs is shown as the breaks, not as source', () => {
    expect(renderHtmlBlock('<br>').outerHTML).toBe('<div data-html-block="&lt;br&gt;" contenteditable="false" class="html-block"><br></div>');
    expect(renderHtmlBlock('<br/><BR />').innerHTML).toBe('<br><br>');
  });
});
