import type { Editor } from '@tiptap/core';
import { useEffect, useState } from 'react';
import { toolbarState } from './toolbar-state';

type Shown = ReturnType<typeof toolbarState>;

function same(a: Shown, b: Shown): boolean {
  return (
    a.block === b.block &&
    a.ordered === b.ordered &&
    a.canUndo === b.canUndo &&
    a.canRedo === b.canRedo &&
    a.active.length === b.active.length &&
    a.active.every((name, index) => b.active[index] === name)
  );
}

/** Runs `callback` once the frame after now has been painted. */
function afterNextPaint(callback: () => void): () => void {
  let timer: ReturnType<typeof setTimeout> | null = null;
  if (typeof requestAnimationFrame !== 'function') {
    timer = setTimeout(callback, 16);
    return () => clearTimeout(timer!);
  }
  const frame = requestAnimationFrame(() => (timer = setTimeout(callback, 0)));
  return () => {
    cancelAnimationFrame(frame);
    if (timer !== null) clearTimeout(timer);
  };
}

/**
 * What the toolbar shows about the selection, read again after the frame that shows a change,
 * once for any number of transactions in between: a key press is painted without waiting for
 * the toolbar, which then renders only when what it shows changed.
 */
export function useToolbarState(editor: Editor): Shown {
  const [shown, setShown] = useState(() => toolbarState(editor));
  useEffect(() => {
    let cancel: (() => void) | null = null;
    const read = () => {
      cancel = null;
      if (editor.isDestroyed) return;
      const next = toolbarState(editor);
      setShown((current) => (same(current, next) ? current : next));
    };
    const schedule = () => {
      cancel ??= afterNextPaint(read);
    };
    editor.on('transaction', schedule);
    // Whatever changed between the first render and now.
    read();
    return () => {
      editor.off('transaction', schedule);
      cancel?.();
    };
  }, [editor]);
  return shown;
}
