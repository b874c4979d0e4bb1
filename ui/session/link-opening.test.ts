import { describe, expect, test } from 'vitest';
import { linkTarget } from './link-opening';

describe('linkTarget', () => {
  const doc = '/home/ann/notes/plan.md';
  test.each([
    ['https://example.org/a', doc, { kind: 'address', url: 'https://example.org/a' }],
    ['mailto:ann@example.org', doc, { kind: 'address', url: 'mailto:ann@example.org' }],
    ['//example.org/x', doc, { kind: 'address', url: 'https://example.org/x' }],
    ['other.md', doc, { kind: 'document', path: '/home/ann/notes/other.md' }],
    ['./sub/Todo.MARKDOWN#today', doc, { kind: 'document', path: '/home/ann/notes/sub/Todo.MARKDOWN' }],
    ['../shared/my%20notes.md?x=1', doc, { kind: 'document', path: '/home/ann/shared/my notes.md' }],
    ['../../../../etc/x.md', doc, { kind: 'document', path: '/etc/x.md' }],
    ['pictures/chart.png', doc, { kind: 'file', path: '/home/ann/notes/pictures/chart.png' }],
    ['/srv/report.pdf', null, { kind: 'file', path: '/srv/report.pdf' }],
    ['file:///srv/read%20me.md', null, { kind: 'document', path: '/srv/read me.md' }],
    ['other.md', null, { kind: 'unsaved' }],
    ['#section', doc, { kind: 'none' }],
    ['  ', doc, { kind: 'none' }],
  ] as const)('%s beside %s', (href, documentPath, expected) => {
    expect(linkTarget(href, documentPath)).toEqual(expected);
  });
});
