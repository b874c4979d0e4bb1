import { describe, expect, test } from 'vitest';
import { useEditorPage } from '../testing/editor-browser';

const { page, setContent } = useEditorPage();

// A 40 × 20 picture that needs no network.
const BADGE =
  'data:image/svg+xml,' +
  encodeURIComponent('<svg xmlns="http://www.w3.org/2000/svg" width="40" height="20"><rect width="40" height="20" fill="#3a7"/></svg>');

const attribute = (value: string) => value.replace(/&/g, '&amp;').replace(/"/g, '&quot;').replace(/</g, '&lt;');

describe('what a file writes in HTML and GitHub syntax, as the editor shows it', () => {
  test('a row of linked badges stays one row inside its paragraph', async () => {
    await setContent(`<p>Status: <a href="https://npm.im/x"><img src="${BADGE}" alt="npm"></a> <a href="https://ci.example"><img src="${BADGE}" alt="ci"></a> ok</p>`);
    const boxes = await page.locator('.ProseMirror p img').evaluateAll((imgs) => imgs.map((img) => img.getBoundingClientRect().toJSON()));
    expect(boxes).toHaveLength(2);
    expect(boxes[1].top).toBe(boxes[0].top);
    expect(boxes[1].left).toBeGreaterThan(boxes[0].right);
    expect(await page.locator('.ProseMirror > *').count()).toBe(1);
  });

  test('an HTML block is shown rendered, without its scripts, handlers or address', async () => {
    const html =
      '<div align="center"><img src="x.png" onerror="window.ran = 1"><p>Centred <a href="https://a.example" onclick="window.ran = 2">text</a></p>' +
      '<script>window.ran = 3</script><style>.ProseMirror { display: none }</style></div>';
    await setContent(`<div data-html-block="${attribute(html)}"></div><p>after</p>`);
    const block = page.locator('.ProseMirror .html-block');
    await expect(block.locator('div[align="center"] p').textContent()).resolves.toBe('Centred text');
    expect(await block.evaluate((el) => getComputedStyle(el.querySelector('div[align]')!).textAlign)).toMatch(/center$/);
    expect(await block.locator('script, style, [onerror], [onclick], a[href]').count()).toBe(0);
    await block.locator('.html-link').click();
    await page.waitForTimeout(100);
    expect(await page.evaluate(() => [(window as unknown as { ran?: number }).ran, location.pathname])).toEqual([undefined, '/testing/editor.html']);
    expect(await page.locator('.ProseMirror').isVisible()).toBe(true);
  });

  test('footnote references show their numbers, the footnote text its own', async () => {
    await setContent('<p>a<sup data-footnote-ref="z">z</sup> b<sup data-footnote-ref="y">y</sup></p><div data-footnote="y"><p>Why.</p></div>');
    const after = (selector: string) => page.locator(selector).evaluateAll((els) => els.map((el) => getComputedStyle(el, '::after').content));
    expect(await after('.ProseMirror sup.footnote-ref')).toEqual(['"1"', '"2"']);
    expect(await page.locator('.footnote-definition').evaluate((el) => getComputedStyle(el, '::before').content)).toBe('"2."');
  });

  test('typing [^name] makes a reference', async () => {
    await setContent('<p></p>');
    await page.keyboard.type('See [^note] here');
    const paragraph = (await page.evaluate(() => window.testEditor!.getJSON())).content![0];
    expect(paragraph.content).toEqual([
      { type: 'text', text: 'See ' },
      { type: 'footnoteReference', attrs: { label: 'note' } },
      { type: 'text', text: ' here' },
    ]);
  });

  test('an alert shows its kind; inline HTML is shown rendered, unknown tags as source', async () => {
    await setContent(
      '<blockquote data-alert="WARNING"><p>Mind.</p></blockquote>' +
        '<p><kbd data-md-open="&lt;kbd&gt;">Ctrl</kbd> x<sup data-md-open="&lt;sup onclick=&quot;window.ran=4&quot;&gt;">2</sup> <span data-html-token="&lt;blink&gt;"></span></p>',
    );
    const quote = page.locator('.ProseMirror blockquote');
    expect(await quote.getAttribute('class')).toBe('alert alert-warning');
    expect(await quote.locator('.alert-title').evaluate((el) => [el.textContent, getComputedStyle(el).fontWeight])).toEqual(['Warning', '600']);
    expect(await page.locator('.ProseMirror kbd').textContent()).toBe('Ctrl');
    expect(await page.locator('.ProseMirror sup').evaluate((el) => [el.getAttributeNames().sort(), getComputedStyle(el).verticalAlign])).toEqual([['data-md-open'], 'super']);
    expect(await page.locator('.ProseMirror .html-token').textContent()).toBe('<blink>');
  });
});
