import { Editor } from '@tiptap/core';
import { createExtensions } from './extensions';

/** A headless editor with the app's extensions, for unit tests. */
export function headlessEditor(content = '<p></p>'): Editor {
  return new Editor({ extensions: createExtensions(), content });
}
