import { describe, expect, test } from 'vitest';
import { displayAddress, pictureGeneration, reloadDocumentPictures } from './picture-address';

describe('displayAddress', () => {
  test.each([
    // Paths beside the document go through the host's picture address, exactly as written.
    ['pic.png', 'tessel-picture://document/pic.png'],
    ['./img/p.png', 'tessel-picture://document/.%2Fimg%2Fp.png'],
    ['/home/me/p.png', 'tessel-picture://document/%2Fhome%2Fme%2Fp.png'],
    ['my%20pic.png', 'tessel-picture://document/my%2520pic.png'],
    ['file:///home/me/p.png', 'tessel-picture://document/file%3A%2F%2F%2Fhome%2Fme%2Fp.png'],
    ['../up.png', 'tessel-picture://document/..%2Fup.png'],
    // Everything else loads as it is.
    ['https://example.org/p.png', 'https://example.org/p.png'],
    ['HTTP://example.org/p.png', 'HTTP://example.org/p.png'],
    ['//cdn.example.org/p.png', '//cdn.example.org/p.png'],
    ['data:image/png;base64,AAAA', 'data:image/png;base64,AAAA'],
    ['blob:http://localhost:1/x', 'blob:http://localhost:1/x'],
    ['', ''],
  ])('%s', (src, expected) => {
    expect(displayAddress(src)).toBe(expected);
  });

  test('a missing address stays empty', () => {
    expect(displayAddress(null)).toBe('');
    expect(displayAddress(undefined)).toBe('');
  });
});

describe('reloadDocumentPictures', () => {
  test('gives pictures through the host a new address and leaves the others alone', () => {
    const root = document.createElement('div');
    root.innerHTML = `<img src="${displayAddress('a.png')}"><img src="https://example.org/b.png">`;
    reloadDocumentPictures(root);
    reloadDocumentPictures(root);
    const [local, remote] = Array.from(root.querySelectorAll('img'));
    expect(local.getAttribute('src')).toBe('tessel-picture://document/a.png?v=2');
    expect(remote.getAttribute('src')).toBe('https://example.org/b.png');
    // A picture drawn afterwards takes the same address, so it is not loaded once more.
    expect(displayAddress('a.png', pictureGeneration(root))).toBe('tessel-picture://document/a.png?v=2');
    expect(pictureGeneration(document.createElement('div'))).toBe(0);
  });
});
