// The page shell as the host serves it: language, character set, viewport, title, the
// pencil icon inline (the page's policy allows images from data: URLs) and one root.
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { expect, test } from 'vitest';

const html = readFileSync(join(__dirname, '..', 'index.html'), 'utf8');
const page = new DOMParser().parseFromString(html, 'text/html');

test('the shell names the language, character set, viewport and title', () => {
  expect(page.documentElement.lang).toBe('en');
  expect(page.querySelector('meta[charset]')?.getAttribute('charset')).toBe('UTF-8');
  expect(page.querySelector('meta[name="viewport"]')?.getAttribute('content')).toBe('width=device-width, initial-scale=1.0');
  expect(page.title).toBe('Tessel');
});

test('the icon is an inline SVG drawing the pencil emoji', () => {
  const icons = page.querySelectorAll('link[rel="icon"]');
  expect(icons).toHaveLength(1);
  const href = icons[0].getAttribute('href')!;
  expect(href.startsWith('data:image/svg+xml,')).toBe(true);
  const svg = new DOMParser().parseFromString(decodeURIComponent(href.slice('data:image/svg+xml,'.length)), 'image/svg+xml');
  expect(svg.documentElement.nodeName).toBe('svg');
  expect(svg.documentElement.textContent).toBe('\u270f\ufe0f');
});

test('the body holds the root and the one module script; no inline script', () => {
  expect([...page.body.children].map((e) => `${e.tagName.toLowerCase()}#${e.id}`)).toEqual(['div#root', 'script#']);
  const scripts = [...page.querySelectorAll('script')];
  expect(scripts).toHaveLength(1);
  expect(scripts[0].type).toBe('module');
  expect(scripts[0].getAttribute('src')).toBeTruthy();
  expect(scripts[0].textContent).toBe('');
});
