import { defineConfig } from 'vitest/config';

// Two kinds of test: headless ones beside the code (DOM from jsdom or happy-dom,
// chosen per file with a `@vitest-environment` comment), and browser ones
// (`*.browser.test.ts`) that drive Debian's chromium through playwright-core.
export default defineConfig({
  test: {
    projects: [
      {
        test: {
          name: 'unit',
          include: ['ui/**/*.test.{ts,tsx}'],
          exclude: ['ui/**/*.browser.test.{ts,tsx}'],
          environment: 'jsdom',
        },
      },
      {
        test: {
          name: 'browser',
          include: ['ui/**/*.browser.test.{ts,tsx}', 'e2e/page/**/*.test.ts'],
          environment: 'node',
          testTimeout: 60_000,
          hookTimeout: 120_000,
          fileParallelism: false,
        },
      },
    ],
  },
});
