// The dark scheme: a dark value for every colour token, and text that stays readable
// (WCAG AA: 4.5:1 for text) on every surface it is drawn on, code colours included.
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { describe, expect, test } from 'vitest';

const css = readFileSync(join(__dirname, 'tokens.css'), 'utf8');

function tokensIn(block: string): Map<string, string> {
  const tokens = new Map<string, string>();
  for (const [, name, value] of block.matchAll(/(--[\w-]+)\s*:\s*([^;]+);/g)) tokens.set(name, value.trim());
  return tokens;
}

const darkStart = css.search(/@media [^{]*\(prefers-color-scheme: dark\)/);
const light = tokensIn(css.slice(0, darkStart));
const dark = tokensIn(css.slice(darkStart));

type Rgba = [number, number, number, number];

function parse(colour: string): Rgba {
  const hex = colour.match(/^#([0-9a-f]{3}|[0-9a-f]{6}|[0-9a-f]{8})$/i);
  if (hex) {
    const digits = hex[1].length === 3 ? [...hex[1]].map((d) => d + d).join('') : hex[1];
    const at = (i: number) => parseInt(digits.slice(i, i + 2), 16);
    return [at(0), at(2), at(4), digits.length === 8 ? at(6) / 255 : 1];
  }
  const rgb = colour.match(/^rgba?\(([^)]+)\)$/);
  if (!rgb) throw new Error(`not a colour: ${colour}`);
  const [r, g, b, a = 1] = rgb[1].split(',').map(Number);
  return [r, g, b, a];
}

/** `top` painted over the opaque `under`. */
function over(top: Rgba, under: Rgba): Rgba {
  const a = top[3];
  return [0, 1, 2].map((i) => top[i] * a + under[i] * (1 - a)).concat(1) as Rgba;
}

function luminance([r, g, b]: Rgba): number {
  const channel = (v: number) => {
    const s = v / 255;
    return s <= 0.03928 ? s / 12.92 : ((s + 0.055) / 1.055) ** 2.4;
  };
  return 0.2126 * channel(r) + 0.7152 * channel(g) + 0.0722 * channel(b);
}

function contrast(text: Rgba, background: Rgba): number {
  const [a, b] = [luminance(text), luminance(background)].sort((x, y) => y - x);
  return (a + 0.05) / (b + 0.05);
}

const value = (name: string) => {
  const found = dark.get(name);
  if (!found) throw new Error(`no dark ${name}`);
  return parse(found);
};

describe('the dark scheme', () => {
  test('gives every colour and shadow token a dark value; sizes and fonts stay shared', () => {
    const shared = [...light.keys()].filter((name) => /^--(radius|font)/.test(name));
    const coloured = [...light.keys()].filter((name) => !shared.includes(name));
    expect(coloured.filter((name) => !dark.has(name))).toEqual([]);
    expect(shared.filter((name) => dark.has(name))).toEqual([]);
  });

  const surfaces = ['--bg', '--bg-surface', '--bg-elevated', '--bg-hover', '--editor-bg', '--paper-bg'];
  const cases: Array<[string, string]> = [
    ...['--text', '--text-muted', '--text-bright', '--accent', '--danger', '--success'].flatMap((text) =>
      surfaces.map((surface): [string, string] => [text, surface]),
    ),
    ['--accent', '--accent-muted over --bg-surface'],
    ['--on-accent', '--accent'],
    ['--on-accent', '--accent-hover'],
    ...['--text', '--code-comment', '--code-keyword', '--code-string', '--code-number', '--code-title', '--code-built-in'].map(
      (text): [string, string] => [text, '--code-bg'],
    ),
    ['--text', '--find-match over --paper-bg'],
    ['--text', '--find-match-current over --paper-bg'],
  ];

  test.each(cases)('%s on %s reaches 4.5:1', (text, background) => {
    const [top, , under] = background.split(' ');
    const surface = under ? over(value(top), value(under)) : value(background);
    expect(contrast(value(text), surface)).toBeGreaterThanOrEqual(4.5);
  });
});
