import type { Page } from 'playwright-core';

// The page's long tasks, kept from its start: when a page goes quiet after some work.

/** An init script: the page keeps each long task's start and duration on `window.longTasks`. */
export const watchLongTasks = () => {
  const tasks: [number, number][] = [];
  (window as unknown as { longTasks: unknown }).longTasks = tasks;
  new PerformanceObserver((list) => {
    for (const entry of list.getEntries()) tasks.push([entry.startTime, entry.duration]);
  }).observe({ type: 'longtask', buffered: true });
};

/** Milliseconds from `since` until no long task has run for a second, and the longest on the way. */
export async function quietAfter(page: Page, since: number): Promise<{ quietMs: number; longestTaskMs: number }> {
  for (;;) {
    await page.waitForTimeout(1000);
    const done = await page.evaluate((start) => {
      const tasks = (window as unknown as { longTasks: [number, number][] }).longTasks.filter(([at]) => at >= start);
      const end = tasks.reduce((max, [at, duration]) => Math.max(max, at + duration), start);
      const longest = tasks.reduce((max, [, duration]) => Math.max(max, duration), 0);
      return performance.now() - end >= 1000 ? { quietMs: Math.round(end - start), longestTaskMs: Math.round(longest) } : null;
    }, since);
    if (done) return done;
  }
}
