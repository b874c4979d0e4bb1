import { describe, expect, test } from 'vitest';
import { replaceChangedFileQuestion } from './questions';

describe('questions', () => {
  test('saving over a changed file: a heading that says what happened, a body that says what Replace does', () => {
    expect(replaceChangedFileQuestion('notes.md')).toEqual({
      heading: '\u201cnotes.md\u201d Changed on Disk',
      body: 'Another program changed the file after it was opened here. Replacing it keeps this version and drops those changes.',
      accept: '_Replace',
      destructive: true,
    });
  });
});
