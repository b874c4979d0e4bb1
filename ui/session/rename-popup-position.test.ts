import { describe, expect, test } from 'vitest';
import { renamePopupPosition } from './rename-popup-position';

describe('rename popup position', () => {
  test.each([
    { what: 'centred under a button in the middle', button: { left: 400, width: 100, bottom: 40 }, width: 1000, left: 280, arrow: 170 },
    { what: 'near the left edge', button: { left: 90, width: 80, bottom: 40 }, width: 1000, left: 8, arrow: 122 },
    { what: 'near the right edge', button: { left: 900, width: 90, bottom: 40 }, width: 1000, left: 652, arrow: 293 },
    { what: 'arrow clamped at its right end', button: { left: 980, width: 20, bottom: 40 }, width: 1000, left: 652, arrow: 320 },
    { what: 'arrow clamped at its left end', button: { left: 0, width: 10, bottom: 40 }, width: 1000, left: 8, arrow: 20 },
    { what: 'a window narrower than the popup', button: { left: 90, width: 80, bottom: 40 }, width: 300, left: -48, arrow: 178 },
  ])('$what', ({ button, width, left, arrow }) => {
    expect(renamePopupPosition(button, width)).toEqual({ top: 50, left, arrowLeft: arrow });
  });
});
