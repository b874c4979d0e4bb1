import { describe, expect, it } from 'vitest';
import { addressFromInput, isAllowedAddress } from './link-address';

describe('which addresses are links', () => {
  it.each([
    ['docs/x.md', true],
    ['Documentation/guide.txt', true],
    ['./a b.md', true],
    ['#section', true],
    ['https://example.org/a-b', true],
    ['mailto:a@example.org', true],
    ['data:image/svg+xml;base64,PHN2Zz4=', true],
    ['javascript:alert(1)', false],
    [' JAVASCRIPT:alert(1)', false],
    ['java\nscript:alert(1)', false],
    ['vbscript:msgbox', false],
    ['data:text/html,<b>x</b>', false],
    ['file:///etc/passwd', false],
  ])('%j: %s', (address, allowed) => {
    expect(isAllowedAddress(address)).toBe(allowed);
  });
});

describe('what the link input makes of typed text', () => {
  it.each([
    ['example.org', 'https://example.org'],
    ['www.example.org/page?q=1', 'https://www.example.org/page?q=1'],
    ['  example.org/page  ', 'https://example.org/page'],
    ['docs/x.md', 'docs/x.md'],
    ['README.md', 'README.md'],
    ['../notes/plan.md', '../notes/plan.md'],
    ['#usage', '#usage'],
    ['http://example.org', 'http://example.org'],
    ['me@example.org', 'mailto:me@example.org'],
    ['not an address', 'not an address'],
  ])('%j becomes %j', (typed, address) => {
    expect(addressFromInput(typed)).toBe(address);
  });
});
