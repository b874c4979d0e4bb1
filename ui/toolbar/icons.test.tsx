import { renderToStaticMarkup } from 'react-dom/server';
import { describe, expect, it } from 'vitest';
import { ICON_KEYS, Icon } from './icons';

describe('icons', () => {
  it('has the 21 keys the toolbar and its pop-ups use', () => {
    expect([...ICON_KEYS].sort()).toEqual(
      [
        'bold', 'italic', 'underline', 'strikethrough', 'code', 'bulletList', 'orderedList', 'taskList',
        'blockquote', 'codeBlock', 'horizontalRule', 'link', 'image', 'undo', 'redo', 'table', 'embed',
        'highlight', 'lists', 'letterList', 'paperclip',
      ].sort(),
    );
  });

  it.each(ICON_KEYS)('%s is a 16 × 16 stroked drawing on a 24-unit grid', (key) => {
    const host = document.createElement('div');
    host.innerHTML = renderToStaticMarkup(<Icon name={key} />);
    const svg = host.querySelector('svg')!;
    expect(svg.getAttribute('width')).toBe('16');
    expect(svg.getAttribute('height')).toBe('16');
    expect(svg.getAttribute('viewBox')).toBe('0 0 24 24');
    expect(svg.getAttribute('fill')).toBe('none');
    expect(svg.getAttribute('stroke')).toBe('currentColor');
    expect(svg.getAttribute('stroke-linecap')).toBe('round');
    expect(svg.getAttribute('stroke-linejoin')).toBe('round');
    expect(svg.getAttribute('stroke-width')).toBe(key === 'highlight' ? '2' : '2.5');
    expect(svg.children.length).toBeGreaterThan(0);
  });

  it('draws the highlight bar in the highlight yellow', () => {
    const host = document.createElement('div');
    host.innerHTML = renderToStaticMarkup(<Icon name="highlight" />);
    expect(host.querySelector('[fill="#ffe57b"]')).not.toBeNull();
  });
});
