import { afterEach, describe, expect, it } from 'vitest';
import { placeOf, watchKeysAim } from './keys-aim';

describe('where the page says its keys go', () => {
  afterEach(() => {
    document.body.innerHTML = '';
  });

  const page = () => {
    document.body.innerHTML = `
      <div class="ProseMirror" contenteditable="true"><p>Alpha</p></div>
      <input aria-label="Find"><textarea placeholder="Replace with"></textarea><button>Bold</button>`;
    const root = document.querySelector('.ProseMirror')!;
    return { root, find: document.querySelector('input')!, replace: document.querySelector('textarea')!, button: document.querySelector('button')! };
  };

  it('names each place by its label; only the editable document is the document', () => {
    const { root, find, replace, button } = page();
    expect(placeOf(root, root)).toBeNull();
    expect(placeOf(root.querySelector('p'), root)).toBeNull();
    expect(placeOf(find, root)).toBe('the \u201cFind\u201d field');
    expect(placeOf(replace, root)).toBe('the \u201cReplace with\u201d field');
    expect(placeOf(button, root)).toBe('the page outside the document');
    expect(placeOf(document.body, root)).toBe('the page outside the document');
    expect(placeOf(root, null)).toBe('the page outside the document');
  });

  it('tells each move that changes where keys go, with the keys seen by then', () => {
    const { root, find } = page();
    let seen = 0;
    const told: [number, string | null][] = [];
    const stop = watchKeysAim(window, () => root, () => seen, (keys, place) => told.push([keys, place]));
    try {
      (root as HTMLElement).focus();
      seen = 3;
      find.focus();
      seen = 5;
      find.blur();
      (root as HTMLElement).focus();
      expect(told).toEqual([[3, 'the \u201cFind\u201d field'], [5, null]]);
    } finally {
      stop();
    }
  });
});
