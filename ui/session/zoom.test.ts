import { describe, expect, test } from 'vitest';
import { nextZoom, type ZoomStep } from './zoom';

describe('zoom', () => {
  const walk = (steps: ZoomStep[]) => {
    let factor = 1;
    return steps.map((step) => (factor = nextZoom(factor, step)));
  };

  test('steps by a tenth up to 3 and down to 0.5, always in hundredths', () => {
    const up = walk(Array(25).fill('in'));
    expect(up.slice(0, 5)).toEqual([1.1, 1.2, 1.3, 1.4, 1.5]);
    expect(up.slice(19)).toEqual([3, 3, 3, 3, 3, 3]);
    const down = walk(Array(8).fill('out'));
    expect(down).toEqual([0.9, 0.8, 0.7, 0.6, 0.5, 0.5, 0.5, 0.5]);
    for (const factor of [...up, ...down]) expect(Math.round(factor * 100) / 100).toBe(factor);
    expect(nextZoom(2.37, 'reset')).toBe(1);
  });
});
