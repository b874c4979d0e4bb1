import { useEffect, useRef } from 'react';
import { isSourceKey } from './source-switch';
import type { ZoomStep } from './zoom';

export interface PageKeyActions {
  save: (saveAs: boolean) => void;
  zoom: (step: ZoomStep) => void;
  toggleSource: () => void;
}

/** Ctrl+S and Ctrl+Shift+S; Cmd on macOS. */
export function saveShortcut(event: KeyboardEvent, mac: boolean): 'save' | 'saveAs' | null {
  const command = mac ? event.metaKey && !event.ctrlKey : event.ctrlKey && !event.metaKey;
  if (!command || event.altKey || event.key.toLowerCase() !== 's') return null;
  return event.shiftKey ? 'saveAs' : 'save';
}

export const isMac = () => /Mac/.test(navigator.platform);

/**
 * Keys the page takes itself. Save runs here, in order with the key presses before it: a
 * native accelerator would overtake typing still on its way to the page and save without
 * the last characters. Ctrl+/ switches to the Markdown text and back. Ctrl+scroll zooms as in
 * every desktop editor.
 */
export function usePageKeys(actions: PageKeyActions): void {
  const ref = useRef(actions);
  ref.current = actions;
  useEffect(() => {
    const mac = isMac();
    const onKeyDown = (event: KeyboardEvent) => {
      if (isSourceKey(event, mac)) {
        // Before the source view, whose Mod-/ would comment the line out.
        event.preventDefault();
        event.stopPropagation();
        if (!event.repeat) ref.current.toggleSource();
        return;
      }
      const shortcut = saveShortcut(event, mac);
      if (!shortcut) return;
      // Before the editor, whose Mod-Shift-S would toggle strikethrough.
      event.preventDefault();
      event.stopPropagation();
      if (!event.repeat) ref.current.save(shortcut === 'saveAs');
    };
    const onWheel = (event: WheelEvent) => {
      if (!event.ctrlKey || event.deltaY === 0) return;
      event.preventDefault();
      ref.current.zoom(event.deltaY < 0 ? 'in' : 'out');
    };
    window.addEventListener('keydown', onKeyDown, true);
    window.addEventListener('wheel', onWheel, { passive: false });
    return () => {
      window.removeEventListener('keydown', onKeyDown, true);
      window.removeEventListener('wheel', onWheel);
    };
  }, []);
}
