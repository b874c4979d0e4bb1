import { afterAll, describe, expect, test } from 'vitest';
import { headlessEditor } from '../testing/headless-editor';
import { isWebAddress } from './web-address';

const editor = headlessEditor();
afterAll(() => editor.destroy());

const dom = () => editor.view.dom;

describe('image node view', () => {
  test('renders the block, frame, picture and handle', () => {
    editor.commands.setContent('<img src="a.png" width="120"><img src="b.png" alt="B" title="T">');
    const [first, second] = Array.from(dom().querySelectorAll<HTMLElement>('.image-block'));
    const img = first.querySelector<HTMLImageElement>('.image-block-frame > img')!;
    // The picture loads through the host; the document keeps the path as written.
    expect(img.getAttribute('src')).toBe('tessel-picture://document/a.png');
    expect(editor.getHTML()).toContain('src="a.png"');
    expect([img.alt, img.title, img.draggable, img.style.width]).toEqual(['', '', false, '120px']);
    expect(img.getAttribute('referrerpolicy')).toBe('no-referrer');
    expect(first.draggable).toBe(true);
    const handle = first.querySelector<HTMLElement>('.image-block-frame > .image-resize-handle')!;
    expect(handle.contentEditable).toBe('false');
    const other = second.querySelector('img')!;
    expect([other.alt, other.title, other.style.width]).toEqual(['B', 'T', '']);
  });

  test('marks itself selected only while selected', () => {
    editor.commands.setContent('<p>x</p><img src="a.png">');
    const block = dom().querySelector('.image-block')!;
    editor.commands.setNodeSelection(4);
    expect(block.classList.contains('image-block--selected')).toBe(true);
    editor.commands.setTextSelection(1);
    expect(block.classList.contains('image-block--selected')).toBe(false);
  });
});

describe('embed node view', () => {
  test('loads a web address in a fixed frame', () => {
    editor.commands.setContent('<iframe src="https://v.example/e" width="480" height="270"></iframe>');
    const frame = dom().querySelector<HTMLElement>('.iframe-block > .iframe-block-frame')!;
    expect(frame.style.width).toBe('480px');
    expect(Array.from(frame.children, (c) => c.className || c.tagName)).toEqual([
      'iframe-block-toolbar', 'IFRAME', 'iframe-resize-handle',
    ]);
    const bar = frame.querySelector<HTMLElement>('.iframe-block-toolbar')!;
    expect(bar.contentEditable).toBe('false');
    expect(bar.querySelector('.iframe-block-handle')!.textContent).toBe('⠿ Embed');
    const remove = bar.querySelector<HTMLButtonElement>('button.iframe-block-delete')!;
    expect([remove.title, remove.textContent]).toEqual(['Remove embed', '×']);
    const iframe = frame.querySelector('iframe')!;
    expect({
      src: iframe.getAttribute('src'),
      size: [iframe.style.width, iframe.style.height],
      referrer: iframe.getAttribute('referrerpolicy'),
      sandbox: iframe.getAttribute('sandbox'),
      allow: iframe.getAttribute('allow'),
      fullscreen: iframe.allowFullscreen,
      title: iframe.title,
    }).toEqual({
      src: 'https://v.example/e',
      size: ['480px', '270px'],
      referrer: 'no-referrer',
      sandbox: 'allow-scripts allow-same-origin allow-popups allow-popups-to-escape-sandbox',
      allow: 'accelerometer; autoplay; clipboard-write; encrypted-media; gyroscope; picture-in-picture; web-share',
      fullscreen: true,
      title: 'Embedded content',
    });
    expect(frame.querySelector<HTMLElement>('.iframe-resize-handle')!.contentEditable).toBe('false');
  });

  test.each(['javascript:alert(1)', 'file:///etc/passwd', '/relative/page', ''])(
    'shows "No embed URL" and loads nothing for %j',
    (src) => {
      editor.commands.setContent(`<iframe src="${src}"></iframe>`);
      expect(dom().querySelector('iframe')).toBeNull();
      expect(dom().querySelector('.iframe-block-empty')!.textContent).toBe('No embed URL');
    },
  );

  test('a size change keeps the loaded frame; an address change replaces it', () => {
    editor.commands.setContent('<iframe src="https://v.example/1"></iframe>');
    const loaded = dom().querySelector('iframe')!;
    editor.commands.updateAttributes('iframe', { width: 320, height: 180 });
    expect(dom().querySelector('iframe')).toBe(loaded);
    expect(loaded.style.width).toBe('320px');
    editor.commands.updateAttributes('iframe', { src: 'ftp://v.example/2' });
    expect(dom().querySelector('iframe')).toBeNull();
    editor.commands.updateAttributes('iframe', { src: 'https://v.example/3' });
    expect(dom().querySelector('iframe')!.getAttribute('src')).toBe('https://v.example/3');
  });

  test('marks itself selected, and its button deletes the node', () => {
    editor.commands.setContent('<p>a</p><iframe src="https://v.example/1"></iframe><p>b</p>');
    const block = dom().querySelector('.iframe-block')!;
    editor.commands.setNodeSelection(3);
    expect(block.classList.contains('iframe-block--selected')).toBe(true);
    block.querySelector<HTMLButtonElement>('.iframe-block-delete')!.click();
    expect(editor.getHTML()).toBe('<p>a</p><p>b</p>');
  });
});

test.each([
  ['https://www.youtube.com/embed/x', true],
  ['HTTP://EXAMPLE.ORG', true],
  ['http://localhost:8080/a?b#c', true],
  ['ftp://example.org/f', false],
  ['javascript:alert(1)', false],
  ['data:text/html,<p>x</p>', false],
  ['//example.org/protocol-relative', false],
  ['example.org', false],
  ['https://', false],
  ['', false],
  [null, false],
])('isWebAddress(%j) is %s', (src, expected) => {
  expect(isWebAddress(src)).toBe(expected);
});
