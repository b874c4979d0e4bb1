import { useEffect, useRef } from 'react';

/**
 * Closes a pop-up while `open`: Escape anywhere, or a press outside it. `inside` tells the
 * pop-up's own presses (and those of the button that opened it) from the others. Presses are
 * caught on the way down, before any handler below can stop them.
 */
export function useDismiss(open: boolean, inside: (target: Node) => boolean, dismiss: () => void): void {
  // The latest callbacks, so the listeners stay put while the pop-up re-renders.
  const latest = useRef({ inside, dismiss });
  latest.current = { inside, dismiss };

  useEffect(() => {
    if (!open) return;
    const onKey = (event: KeyboardEvent) => {
      if (event.key === 'Escape') latest.current.dismiss();
    };
    const onPress = (event: MouseEvent) => {
      if (event.target instanceof Node && latest.current.inside(event.target)) return;
      latest.current.dismiss();
    };
    document.addEventListener('keydown', onKey);
    document.addEventListener('mousedown', onPress, true);
    return () => {
      document.removeEventListener('keydown', onKey);
      document.removeEventListener('mousedown', onPress, true);
    };
  }, [open]);
}
