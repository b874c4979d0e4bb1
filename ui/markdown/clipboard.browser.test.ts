import { describe, expect, test } from 'vitest';
import { useEditorPage } from '../testing/editor-browser';

const { page } = useEditorPage({ startWith: '<p></p>' });

/** Pastes a clipboard holding `data` (type → text) into the editor. */
async function paste(data: Record<string, string>, shift = false) {
  if (shift) await page.keyboard.down('Shift');
  await page.evaluate((entries) => {
    const transfer = new DataTransfer();
    for (const [type, text] of Object.entries(entries)) transfer.setData(type, text);
    document
      .querySelector('.ProseMirror')!
      .dispatchEvent(new ClipboardEvent('paste', { clipboardData: transfer, bubbles: true, cancelable: true }));
  }, data);
  if (shift) await page.keyboard.up('Shift');
  return page.evaluate(() => window.testEditor!.getHTML());
}

describe('pasting', () => {
  test('Markdown text arrives formatted', async () => {
    const html = await paste({
      'text/plain': '# Plan\n\n- one\n- two\n\n| a | b |\n|---|--:|\n| 1 | 2 |\n\nSome **bold** and a [link](docs/x.md).\n\n```js\nlet x;\n```\n',
    });
    expect(html).toContain('<h1>Plan</h1>');
    expect(html).toMatch(/<ul><li><p>one<\/p><\/li><li><p>two<\/p><\/li><\/ul>/);
    expect(html).toContain('<td colspan="1" rowspan="1" align="right"><p>2</p></td>');
    expect(html).toContain('<strong>bold</strong>');
    expect(html).toMatch(/<a [^>]*href="docs\/x\.md">link<\/a>/);
    expect(html).toContain('<pre><code class="language-js">let x;</code></pre>');
  });

  test('text that is not Markdown stays text', async () => {
    expect(await paste({ 'text/plain': 'a_b and 2*3 = 6' })).toBe('<p>a_b and 2*3 = 6</p>');
  });

  test('with Shift held (Ctrl+Shift+V) Markdown is pasted as plain text', async () => {
    expect(await paste({ 'text/plain': '# Plan and **bold**' }, true)).toBe('<p># Plan and **bold**</p>');
  });

  test('HTML from a web page keeps its table, list and link', async () => {
    const html = await paste({
      'text/html': '<meta charset="utf-8"><table><tr><th>k</th></tr><tr><td>v</td></tr></table><ul><li>x</li></ul><p><a href="https://example.org/p">site</a></p>',
      'text/plain': 'k v x site',
    });
    expect(html).toContain('<th colspan="1" rowspan="1"><p>k</p></th>');
    expect(html).toContain('<ul><li><p>x</p></li></ul>');
    expect(html).toMatch(/<a [^>]*href="https:\/\/example\.org\/p">site<\/a>/);
  });
});

describe('copying', () => {
  test('puts the Markdown of the selection beside its HTML', async () => {
    const copied = await page.evaluate(() => {
      const editor = window.testEditor!;
      editor.commands.setContent('<h2>Title</h2><ul><li><p>one <strong>bold</strong></p></li></ul><p>tail</p>');
      editor.commands.selectAll();
      const transfer = new DataTransfer();
      document
        .querySelector('.ProseMirror')!
        .dispatchEvent(new ClipboardEvent('copy', { clipboardData: transfer, bubbles: true, cancelable: true }));
      return { text: transfer.getData('text/plain'), html: transfer.getData('text/html') };
    });
    expect(copied.text).toBe('## Title\n\n-   one **bold**\n\ntail');
    expect(copied.html).toContain('<strong>bold</strong>');
  });

  test.each([
    ['inside one paragraph: its words with their marks', '<p>one <strong>bold</strong> two</p>', 'ne **bo**'],
    ['across two list items: the items', '<ul><li><p>one</p></li><li><p>two</p></li></ul>', '-   ne\n\n-   tw'],
  ])('%s', async (_name, content, text) => {
    const copied = await page.evaluate((html) => {
      const editor = window.testEditor!;
      editor.commands.setContent(html);
      // From after the first character of the first text to before the last one of the last (five on in a paragraph).
      let first = -1;
      let last = -1;
      editor.state.doc.descendants((node, pos) => {
        if (!node.isText) return true;
        if (first < 0) first = pos + 1;
        last = pos + node.nodeSize - 1;
        return true;
      });
      if (html.startsWith('<p>')) last = first + 5;
      editor.commands.setTextSelection({ from: first, to: last });
      const transfer = new DataTransfer();
      document
        .querySelector('.ProseMirror')!
        .dispatchEvent(new ClipboardEvent('copy', { clipboardData: transfer, bubbles: true, cancelable: true }));
      return transfer.getData('text/plain');
    }, content);
    expect(copied).toBe(text);
  });
});
