export const POPUP_WIDTH = 340;
const POPUP_MARGIN = 8;
const ARROW_MIN = 20;
const ARROW_MAX = 320;
const POPUP_GAP = 10;

export interface PopupPosition {
  top: number;
  left: number;
  arrowLeft: number;
}

/** Places the rename popup centred under the title button, kept inside the window. */
export function renamePopupPosition(
  button: { left: number; width: number; bottom: number },
  windowWidth: number,
): PopupPosition {
  const centre = button.left + button.width / 2;
  let left = centre - POPUP_WIDTH / 2;
  if (left < POPUP_MARGIN) left = POPUP_MARGIN;
  // In a window too narrow for both margins the right one wins.
  if (left > windowWidth - POPUP_WIDTH - POPUP_MARGIN) left = windowWidth - POPUP_WIDTH - POPUP_MARGIN;
  const arrowLeft = Math.min(Math.max(centre - left, ARROW_MIN), ARROW_MAX);
  return { top: button.bottom + POPUP_GAP, left, arrowLeft };
}
