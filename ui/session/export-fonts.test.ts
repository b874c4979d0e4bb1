import { describe, expect, test } from 'vitest';
import { splitSources } from './export-fonts';

describe('the sources of a font face', () => {
  test.each([
    ["url('a.woff2') format('woff2')", ["url('a.woff2') format('woff2')"]],
    ['local("Inter Regular"), url(a.woff2) format("woff2")', ['local("Inter Regular")', 'url(a.woff2) format("woff2")']],
    ['url("data:font/woff2;base64,AA,BB"), url(b.woff)', ['url("data:font/woff2;base64,AA,BB")', 'url(b.woff)']],
  ])('splitSources(%s)', (src, expected) => {
    expect(splitSources(src)).toEqual(expected);
  });
});
