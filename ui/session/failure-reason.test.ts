import { describe, expect, it } from 'vitest';
import { failureReason } from './failure-reason';
import { HostError } from './host-bridge';

describe('failureReason', () => {
  it('keeps the host naming what took the file\u2019s place, and says plainly what else went wrong', () => {
    const swapped = '\u201cdoc.md\u201d has been replaced by a link to \u201c/home/a/private/notes.md\u201d since it was opened';
    expect(failureReason(new HostError(swapped, 40))).toBe(swapped);
    expect(failureReason(new HostError('not a regular file', 29))).toBe('It is a pipe or a device, not a file');
    expect(failureReason(new HostError('No space left on device (os error 28)', 28))).toBe('The disk is full');
    expect(failureReason(new HostError('something odd', 0))).toBeNull();
    expect(failureReason(new Error('not from the host'))).toBeNull();
  });
});
