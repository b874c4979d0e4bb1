// The words of the questions the page asks through the host's native dialogs.
import type { Question } from './host';

/** Saving over a file another program changed since it was read. */
export function replaceChangedFileQuestion(name: string): Question {
  return {
    heading: `\u201c${name}\u201d Changed on Disk`,
    body: 'Another program changed the file after it was opened here. Replacing it keeps this version and drops those changes.',
    accept: '_Replace',
    destructive: true,
  };
}
