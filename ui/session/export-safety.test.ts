// What an exported page keeps of HTML that could run or fetch something. The editor already
// refuses much of this; the export holds on its own, whatever HTML it is handed.
import { describe, expect, test } from 'vitest';
import { addressScheme, makeSafe } from './export-safety';

function safe(html: string): string {
  const root = document.createElement('div');
  root.innerHTML = html;
  makeSafe(root);
  return root.innerHTML;
}

describe('makeSafe', () => {
  test.each([
    ['script', '<p>a</p><script>alert(1)</script>', '<p>a</p>'],
    ['handler', '<img src="a.png" onerror="alert(1)" alt="x">', '<img src="a.png" alt="x">'],
    ['javascript link', '<a href="javascript:alert(1)">go</a>', '<a>go</a>'],
    ['javascript link hidden by a tab and spaces', '<a href="  java\tscript:alert(1)">go</a>', '<a>go</a>'],
    ['data link', '<a href="data:text/html,<script>alert(1)</script>">go</a>', '<a>go</a>'],
    ['web link', '<a href="https://example.org/" target="_top">go</a>', '<a href="https://example.org/" rel="noopener noreferrer">go</a>'],
    ['fragment and relative links', '<a href="#fn-1">1</a><a href="other.md">o</a>', '<a href="#fn-1">1</a><a href="other.md">o</a>'],
    ['data frame', '<iframe src="data:text/html,<script>alert(1)</script>"></iframe>', '<p class="export-omitted">An embedded frame was left out of this export.</p>'],
    ['javascript frame', '<iframe src="javascript:alert(1)"></iframe>', '<p class="export-omitted">An embedded frame was left out of this export.</p>'],
    ['frame with srcdoc only', '<iframe srcdoc="<script>alert(1)</script>"></iframe>', '<p class="export-omitted">An embedded frame was left out of this export.</p>'],
    [
      'web frame',
      '<iframe src="https://example.org/v" width="640" height="360" sandbox="allow-top-navigation" onload="x()" srcdoc="y"></iframe>',
      '<iframe src="https://example.org/v" sandbox="allow-scripts allow-same-origin allow-popups allow-popups-to-escape-sandbox" referrerpolicy="no-referrer" allow="accelerometer; autoplay; clipboard-write; encrypted-media; gyroscope; picture-in-picture; web-share" allowfullscreen="" loading="lazy" width="640" height="360"><a href="https://example.org/v" rel="noopener noreferrer">https://example.org/v</a></iframe>',
    ],
    ['svg with script', '<p>x<svg onload="alert(1)"><script>alert(1)</script></svg></p>', '<p>x</p>'],
    ['object, embed, form parts', '<object data="x"></object><embed src="y"><button formaction="javascript:1">b</button><p>k</p>', '<p>k</p>'],
    ['meta refresh and base', '<meta http-equiv="refresh" content="0;url=https://e.org"><base href="https://e.org/"><p>k</p>', '<p>k</p>'],
    ['style that fetches', '<p style="background: url(https://e.org/x)">s</p><p style="color: red">t</p>', '<p>s</p><p style="color: red">t</p>'],
    ['unknown element keeps its text', '<custom-thing onclick="x()">text <b>bold</b></custom-thing>', 'text <b>bold</b>'],
    ['task box', '<li><input type="checkbox" checked onclick="x()"> done</li>', '<li><input type="checkbox" checked="" disabled=""> done</li>'],
    ['other inputs', '<input type="text" value="x" autofocus onfocus="alert(1)">', ''],
    ['pictures', '<img src="data:image/png;base64,AAAA"><img src="data:text/html,x"><img src="javascript:x">', '<img src="data:image/png;base64,AAAA"><img><img>'],
    ['comment', '<p>a<!-- <script>x</script> --></p>', '<p>a</p>'],
    ['source kept of an HTML block', '<div data-html-block="<script>x</script>" class="html-block"><p>shown</p></div>', '<div class="html-block"><p>shown</p></div>'],
  ])('%s', (_name, input, expected) => {
    expect(safe(input)).toBe(expected);
  });
});

test('addressScheme tells relative addresses from schemes written in any form', () => {
  expect([
    addressScheme('images/a.png'),
    addressScheme('/home/me/a.png'),
    addressScheme('#x'),
    addressScheme('HTTPS://e.org'),
    addressScheme(' \njavascript:x'),
    addressScheme('//e.org/a.png'),
  ]).toEqual([null, null, null, 'https:', 'javascript:', 'https:']);
});
