import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { SLOW_WRITE_MS, sayWhileSlow } from './slow-write';

describe('sayWhileSlow', () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  it('names a stuck write while it lasts and stops once it ends, however it ends', async () => {
    const said: string[] = [];
    let finish: (value: string) => void = () => undefined;
    const write = sayWhileSlow(new Promise<string>((resolve) => (finish = resolve)), 'doc.md', (m) => said.push(m));
    await vi.advanceTimersByTimeAsync(SLOW_WRITE_MS - 1);
    expect(said).toEqual([]);
    await vi.advanceTimersByTimeAsync(2 * SLOW_WRITE_MS);
    expect(said).toEqual(Array(2).fill('Still writing \u201cdoc.md\u201d: the disk has not answered yet'));
    finish('done');
    await expect(write).resolves.toBe('done');
    await vi.advanceTimersByTimeAsync(5 * SLOW_WRITE_MS);
    expect(said).toHaveLength(2);

    const failed = sayWhileSlow(Promise.reject(new Error('no')), 'x.md', (m) => said.push(m));
    await expect(failed).rejects.toThrow('no');
    await vi.advanceTimersByTimeAsync(5 * SLOW_WRITE_MS);
    expect(said).toHaveLength(2);
  });
});
