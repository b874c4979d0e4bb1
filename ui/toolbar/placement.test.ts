import { describe, expect, it } from 'vitest';
import { inputPosition, popupPosition } from './placement';

describe('popupPosition', () => {
  it.each([
    // button box, popup width, window width → position
    { name: 'room to the right: starts at the button', button: { left: 100, right: 130, bottom: 40 }, width: 240, window: 1000, left: 100 },
    { name: 'exactly fits the margin', button: { left: 748, right: 778, bottom: 40 }, width: 240, window: 1000, left: 748 },
    { name: 'near the right edge: right edges line up', button: { left: 950, right: 980, bottom: 40 }, width: 240, window: 1000, left: 740 },
    { name: 'narrow window: never closer than 12 to the left', button: { left: 150, right: 180, bottom: 40 }, width: 240, window: 200, left: 12 },
  ])('$name', ({ button, width, window, left }) => {
    expect(popupPosition(button, width, window)).toEqual({ top: 46, left });
  });
});

describe('inputPosition', () => {
  it.each([
    { name: 'below the caret', caret: { left: 200, bottom: 300 }, size: [1200, 800], at: { left: 200, top: 308 } },
    { name: 'caret near the left edge', caret: { left: 3, bottom: 300 }, size: [1200, 800], at: { left: 12, top: 308 } },
    { name: 'caret near the right edge', caret: { left: 1100, bottom: 300 }, size: [1200, 800], at: { left: 830, top: 308 } },
    { name: 'caret near the bottom', caret: { left: 200, bottom: 790 }, size: [1200, 800], at: { left: 200, top: 720 } },
    { name: 'window too small for the input', caret: { left: 200, bottom: 50 }, size: [300, 60], at: { left: 12, top: 12 } },
    { name: 'no caret', caret: null, size: [1200, 800], at: { left: 120, top: 120 } },
    { name: 'unusable caret', caret: { left: NaN, bottom: 10 }, size: [1200, 800], at: { left: 120, top: 120 } },
  ])('$name', ({ caret, size, at }) => {
    expect(inputPosition(caret, size[0], size[1])).toEqual(at);
  });
});
