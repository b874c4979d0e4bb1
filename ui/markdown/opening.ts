import type { Editor } from '@tiptap/core';

type Listener = (opening: boolean) => void;

const listeners = new WeakMap<Editor, Set<Listener>>();
const opening = new WeakSet<Editor>();

/** Whether a file is being opened into `editor`. */
export function isOpening(editor: Editor): boolean {
  return opening.has(editor);
}

/** Calls `listener` when opening a file into `editor` starts and when it ends; returns the unsubscribe. */
export function onOpening(editor: Editor, listener: Listener): () => void {
  let set = listeners.get(editor);
  if (!set) listeners.set(editor, (set = new Set()));
  set.add(listener);
  return () => set.delete(listener);
}

/** Marks `editor` as opening a file until the returned function is called. */
export function startOpening(editor: Editor): () => void {
  opening.add(editor);
  listeners.get(editor)?.forEach((listener) => listener(true));
  return () => {
    opening.delete(editor);
    listeners.get(editor)?.forEach((listener) => listener(false));
  };
}
