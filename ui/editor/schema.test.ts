import { afterAll, describe, expect, test } from 'vitest';
import { headlessEditor } from '../testing/headless-editor';

const editor = headlessEditor();
afterAll(() => editor.destroy());

/** What the editor writes after reading `html`. */
function roundTrip(html: string): string {
  editor.commands.setContent(html);
  return editor.getHTML();
}

const IFRAME_FIXED =
  'frameborder="0" referrerpolicy="strict-origin-when-cross-origin" allowfullscreen="true" ' +
  'allow="accelerometer; autoplay; clipboard-write; encrypted-media; gyroscope; picture-in-picture; web-share"';
const LINK = 'target="_blank" rel="noopener noreferrer nofollow" class="editor-link"';

describe('reading and writing HTML', () => {
  test.each([
    // Wikilinks win over links even though they carry an href.
    ['wikilink with target', '<p><a class="wikilink" data-target="Notes/Plan" href="#">the plan</a></p>',
      '<p><a data-target="Notes/Plan" class="wikilink" href="#">the plan</a></p>'],
    ['wikilink with a real href stays a wikilink', '<p><a class="wikilink" href="https://x.org">Other</a></p>',
      '<p><a data-target="Other" class="wikilink" href="#">Other</a></p>'],
    ['wikilink without target takes its text', '<p><a class="wikilink other" data-target="" href="#">Some Page</a></p>',
      '<p><a data-target="Some Page" class="wikilink" href="#">Some Page</a></p>'],
    ['wikilink and link lie outside other marks', '<p><strong><a class="wikilink" data-target="A">A</a></strong> <em><a href="https://a.org">b</a></em></p>',
      `<p><a data-target="A" class="wikilink" href="#"><strong>A</strong></a> <a ${LINK} href="https://a.org"><em>b</em></a></p>`],
    ['link', '<p><a href="https://example.com" title="t">x</a></p>', `<p><a ${LINK} href="https://example.com">x</a></p>`],
    ['link with a refused scheme loses the link', '<p><a href="javascript:alert(1)">x</a> <a href="data:text/html,x">y</a></p>', '<p>x y</p>'],
    ['relative and mailto links pass', '<p><a href="notes.md">a</a><a href="mailto:a@b.c">b</a></p>',
      `<p><a ${LINK} href="notes.md">a</a><a ${LINK} href="mailto:a@b.c">b</a></p>`],
    ['relative paths with slashes and dashes pass', '<p><a href="docs/x.md">a</a> <a href="Documentation/guide-2.txt#top">b</a> <a href="../up">c</a></p>',
      `<p><a ${LINK} href="docs/x.md">a</a> <a ${LINK} href="Documentation/guide-2.txt#top">b</a> <a ${LINK} href="../up">c</a></p>`],
    ['scripts hidden by case, tabs or vbscript lose the link', '<p><a href="JavaScript:x">a</a><a href="java\tscript:x">b</a><a href="vbscript:x">c</a></p>', '<p>abc</p>'],
    ['a picture data address is a link, other data is not', '<p><a href="data:image/png;base64,iVBO">a</a><a href="data:text/html;base64,PGI+">b</a></p>',
      `<p><a ${LINK} href="data:image/png;base64,iVBO">a</a>b</p>`],
    ['code inside a link, bold and strike: code is the innermost mark', '<p><a href="u"><code>x</code> y</a> <strong><code>z</code></strong> <s><em><code>w</code></em></s></p>',
      `<p><a ${LINK} href="u"><code>x</code> y</a> <strong><code>z</code></strong> <em><s><code>w</code></s></em></p>`],
    ['table cells keep their alignment', '<table><tr><th align="center">a</th><th style="text-align: right">b</th><th align="justify">c</th></tr></table>',
      '<table style="min-width: 75px;"><colgroup><col style="min-width: 25px;"><col style="min-width: 25px;"><col style="min-width: 25px;"></colgroup><tbody>' +
      '<tr><th colspan="1" rowspan="1" align="center"><p>a</p></th><th colspan="1" rowspan="1" align="right"><p>b</p></th><th colspan="1" rowspan="1"><p>c</p></th></tr></tbody></table>'],

    ['image width from a percentage', '<img src="a.png" width="50%" alt="A" title="T">', '<p><img src="a.png" alt="A" title="T" width="50"></p>'],
    ['image width from the inline style', '<img src="a.png" style="width: 300px">', '<p><img src="a.png" width="300"></p>'],
    ['image attribute wins over style', '<img src="a.png" width="120" style="width: 300px">', '<p><img src="a.png" width="120"></p>'],
    ['image width 0 or text is not written', '<img src="a.png" width="0"><img src="b.png" width="auto">', '<p><img src="a.png"><img src="b.png"></p>'],
    ['image from a data URL', '<img src="data:image/png;base64,iVBO">', '<p><img src="data:image/png;base64,iVBO"></p>'],
    ['a picture stays inline in its paragraph, a linked one keeps its link', '<p>a<img src="x.png">b <a href="https://npm.im/x"><img src="badge.svg" alt="npm"></a></p>',
      `<p>a<img src="x.png">b <a ${LINK} href="https://npm.im/x"><img src="badge.svg" alt="npm"></a></p>`],

    ['iframe defaults and fixed attributes', '<iframe src="https://www.youtube.com/embed/x"></iframe>',
      `<iframe src="https://www.youtube.com/embed/x" width="640" height="360" ${IFRAME_FIXED}></iframe>`],
    ['iframe read attributes are replaced', '<iframe src="https://a.org" width="320px" height="abc" sandbox="" allow="camera" onload="x()"></iframe>',
      `<iframe src="https://a.org" width="320" height="360" ${IFRAME_FIXED}></iframe>`],
    ['iframe with a refused scheme keeps its src', '<iframe src="javascript:alert(1)" width="100" height="50"></iframe>',
      `<iframe src="javascript:alert(1)" width="100" height="50" ${IFRAME_FIXED}></iframe>`],

    ['lettered list keeps its type and drops start 1', '<ol type="a" start="1"><li>a</li></ol>', '<ol type="a"><li><p>a</p></li></ol>'],
    ['capital letters and another start', '<ol type="A" start="3"><li>a</li></ol>', '<ol start="3" type="A"><li><p>a</p></li></ol>'],
    ['empty type is not written; unreadable start is 1', '<ol type="" start="x"><li>a</li></ol>', '<ol><li><p>a</p></li></ol>'],

    ['table never resized: minimum widths', '<table><tr><th>a</th><th>b</th></tr><tr><td>c</td><td>d</td></tr></table>',
      '<table style="min-width: 50px;"><colgroup><col style="min-width: 25px;"><col style="min-width: 25px;"></colgroup><tbody>' +
      '<tr><th colspan="1" rowspan="1"><p>a</p></th><th colspan="1" rowspan="1"><p>b</p></th></tr>' +
      '<tr><td colspan="1" rowspan="1"><p>c</p></td><td colspan="1" rowspan="1"><p>d</p></td></tr></tbody></table>'],
    ['table partly resized: min-width counts 25 for the rest', '<table><tr><td colwidth="120">a</td><td>b</td></tr></table>',
      '<table style="min-width: 145px;"><colgroup><col style="width: 120px;"><col style="min-width: 25px;"></colgroup><tbody>' +
      '<tr><td colspan="1" rowspan="1" colwidth="120"><p>a</p></td><td colspan="1" rowspan="1"><p>b</p></td></tr></tbody></table>'],
    ['table fully resized: fixed width; spans keep one width per column', '<table><tr><td colspan="2" colwidth="100,60">a</td><td colwidth="40">b</td></tr></table>',
      '<table style="width: 200px;"><colgroup><col style="width: 100px;"><col style="width: 60px;"><col style="width: 40px;"></colgroup><tbody>' +
      '<tr><td colspan="2" rowspan="1" colwidth="100,60"><p>a</p></td><td colspan="1" rowspan="1" colwidth="40"><p>b</p></td></tr></tbody></table>'],
    ['row height from style or attribute', '<table><tr style="height: 48px"><td>a</td></tr><tr height="30"><td>b</td></tr><tr height="x"><td>c</td></tr></table>',
      '<table style="min-width: 25px;"><colgroup><col style="min-width: 25px;"></colgroup><tbody>' +
      '<tr style="height: 48px;"><td colspan="1" rowspan="1"><p>a</p></td></tr>' +
      '<tr style="height: 30px;"><td colspan="1" rowspan="1"><p>b</p></td></tr>' +
      '<tr><td colspan="1" rowspan="1"><p>c</p></td></tr></tbody></table>'],

    ['task list with a nested list', '<ul data-type="taskList"><li data-type="taskItem" data-checked="true">x<ul><li>n</li></ul></li><li data-type="taskItem" data-checked="">y</li><li data-type="taskItem">z</li></ul>',
      '<ul data-type="taskList">' +
      '<li data-checked="true" data-type="taskItem"><label><input type="checkbox" checked="checked"><span></span></label><div><p>x</p><ul><li><p>n</p></li></ul></div></li>' +
      '<li data-checked="true" data-type="taskItem"><label><input type="checkbox" checked="checked"><span></span></label><div><p>y</p></div></li>' +
      '<li data-checked="false" data-type="taskItem"><label><input type="checkbox"><span></span></label><div><p>z</p></div></li></ul>'],
    ['code block language; colouring stays out of the HTML', '<pre><code class="hl language-python">def f(): pass</code></pre>',
      '<pre><code class="language-python">def f(): pass</code></pre>'],
    ['marks', '<p><b>b</b><i>i</i><s>s</s><del>d</del><u>u</u><mark>m</mark><code>c</code><b style="font-weight: normal">n</b></p>',
      '<p><strong>b</strong><em>i</em><s>sd</s><u>u</u><mark>m</mark><code>c</code>n</p>'],
    ['dropped elements', '<p>a<script>x()</script><span>b</span></p><style>p{}</style><div><h7>c</h7></div>', '<p>ab</p><p>c</p>'],
  ])('%s', (_name, input, output) => {
    expect(roundTrip(input)).toBe(output);
  });
});

describe('commands', () => {
  test('setLink refuses addresses with other schemes', () => {
    editor.commands.setContent('<p>word</p>');
    editor.commands.setTextSelection({ from: 1, to: 5 });
    for (const href of ['javascript:alert(1)', 'vbscript:x', 'file:///etc/passwd']) {
      editor.commands.setLink({ href });
      expect(editor.getHTML()).toBe('<p>word</p>');
    }
    editor.commands.setLink({ href: 'ftp://files.example/a' });
    expect(editor.getHTML()).toBe(`<p><a ${LINK} href="ftp://files.example/a">word</a></p>`);
  });

  test('setIframe inserts an embed in place of the selection', () => {
    editor.commands.setContent('<p>one</p><p>two</p>');
    editor.commands.setNodeSelection(0);
    editor.commands.setIframe({ src: 'https://v.example/1', width: 400, height: 300 });
    expect(editor.getHTML()).toBe(`<iframe src="https://v.example/1" width="400" height="300" ${IFRAME_FIXED}></iframe><p>two</p>`);
  });

  test('text inserted right after a wikilink does not join it', () => {
    editor.commands.setContent('<p><a class="wikilink" data-target="A">A</a></p>');
    editor.commands.setTextSelection(2);
    editor.commands.insertContent('b');
    expect(editor.getHTML()).toBe('<p><a data-target="A" class="wikilink" href="#">A</a>b</p>');
  });
});

describe('placeholder', () => {
  test('an empty document shows "Start writing..."', () => {
    editor.commands.setContent('<p></p>');
    const paragraph = editor.view.dom.querySelector('p')!;
    expect(paragraph.getAttribute('data-placeholder')).toBe('Start writing...');
    expect(paragraph.classList.contains('is-editor-empty')).toBe(true);
    editor.commands.setContent('<p>text</p><p></p>');
    editor.commands.setTextSelection(7);
    const empty = editor.view.dom.querySelectorAll('p')[1];
    expect(empty.classList.contains('is-empty')).toBe(true);
    expect(empty.classList.contains('is-editor-empty')).toBe(false);
  });

  test.each([
    ['in the empty middle block', 7, [false, true, false]],
    ['in a block with text', 2, [false, false, false]],
    ['in the last block', 9, [false, false, false]],
  ])('only the empty block holding the caret shows the hint: caret %s', (_where, caret, hinted) => {
    editor.commands.setContent('<p>one</p><p></p><p>two</p>');
    editor.commands.setTextSelection(caret);
    const shown = [...editor.view.dom.querySelectorAll('p')].map((p) => p.classList.contains('is-empty'));
    expect(shown).toEqual(hinted);
  });
});
