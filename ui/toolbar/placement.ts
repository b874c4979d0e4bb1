// Where the toolbar's pop-ups and small inputs open, in window pixels.

export interface Position {
  top: number;
  left: number;
}

interface Box {
  left: number;
  right: number;
  bottom: number;
}

export const POPUP_MARGIN = 12;
const POPUP_GAP = 6;
const INPUT_GAP = 8;
// Room kept for the link and embed inputs (about their width, and their height).
const INPUT_ROOM_X = 370;
const INPUT_ROOM_Y = 80;
const INPUT_FALLBACK: Position = { top: 120, left: 120 };

/**
 * Below the button, starting at its left edge; when a popup `width` wide would run past
 * the window's right margin, its right edge lines up with the button's instead, but it
 * never starts closer than the margin to the left edge.
 */
export function popupPosition(button: Box, width: number, windowWidth: number): Position {
  let left = button.left;
  if (left + width > windowWidth - POPUP_MARGIN) left = Math.max(POPUP_MARGIN, button.right - width);
  return { top: button.bottom + POPUP_GAP, left };
}

/**
 * Just below the selection's start. The window's far edges limit the position first and
 * the margin last, so a window too small for the input still shows its start.
 */
export function inputPosition(caret: Pick<Box, 'left' | 'bottom'> | null, windowWidth: number, windowHeight: number): Position {
  if (!caret || !Number.isFinite(caret.left) || !Number.isFinite(caret.bottom)) return INPUT_FALLBACK;
  return {
    left: Math.max(POPUP_MARGIN, Math.min(caret.left, windowWidth - INPUT_ROOM_X)),
    top: Math.max(POPUP_MARGIN, Math.min(caret.bottom + INPUT_GAP, windowHeight - INPUT_ROOM_Y)),
  };
}
