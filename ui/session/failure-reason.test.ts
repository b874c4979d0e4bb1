import { describe, expect, it } from 'vitest';
import { failureReason } from './failure-reason';
import { HostError } from './host-bridge';
import type { HostFailure } from './protocol';

const failure = (kind: HostFailure['kind'], detail = '', more: Partial<HostFailure> = {}) =>
  new HostError({ kind, code: 0, detail, ...more });

describe('failureReason', () => {
  it.each([
    ['a full disk', failure('disk_full', 'No space left on device (os error 28)', { code: 28 }), 'The disk is full'],
    ['a pipe', failure('not_a_regular_file'), 'It is a pipe or a device, not a file'],
    ['a kind without plain words', failure('invalid_argument', 'something odd'), null],
    ['an error not from the host', new Error('not from the host'), null],
  ])('says plainly what went wrong: %s', (_name, error, reason) => {
    expect(failureReason(error)).toBe(reason);
  });

  it('keeps the host naming what took the file\u2019s place', () => {
    const swapped = '\u201cdoc.md\u201d has been replaced by a link to \u201c/home/a/private/notes.md\u201d since it was opened';
    expect(failureReason(failure('changed_on_disk', swapped))).toBe(swapped);
  });

  it('names the copy of the old content a failed in-place save kept', () => {
    const kept = failure('disk_full', 'No space left on device (os error 28); the previous content is in /s/b/1-notes.md', {
      code: 28,
      backup: '/s/b/1-notes.md',
    });
    expect(failureReason(kept)).toBe('The disk is full. Its previous content is kept in /s/b/1-notes.md');
    expect(failureReason(failure('internal', '', { backup: '/s/b/2-notes.md' }))).toBe('Its previous content is kept in /s/b/2-notes.md');
  });
});
