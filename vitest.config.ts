import { defineConfig } from 'vitest/config';

// Headless tests beside the code (DOM from jsdom or happy-dom, chosen per file with a
// `@vitest-environment` comment), browser tests (`*.browser.test.ts`) that drive Debian's
// chromium through playwright-core, and whole-app tests in e2e/.
export default defineConfig({
  test: {
    projects: [
      {
        test: {
          name: 'unit',
          include: ['ui/**/*.test.{ts,tsx}'],
          exclude: ['ui/**/*.browser.test.{ts,tsx}'],
          environment: 'jsdom',
          // Only catches a test that hangs: with both cores busy, a test that builds thirty
          // editors took just over the default 5 s.
          testTimeout: 30_000,
        },
      },
      {
        test: {
          name: 'browser',
          include: ['ui/**/*.browser.test.{ts,tsx}'],
          environment: 'node',
          // A timeout here only catches a test that hangs: with both cores taken by other work, a
          // page of the dev server alone has taken 20 s to open and a whole test over 60 s.
          testTimeout: 120_000,
          hookTimeout: 120_000,
          fileParallelism: false,
        },
      },
      {
        // The real executable in real windows on a private X display (see e2e/harness).
        test: {
          name: 'e2e',
          include: ['e2e/**/*.test.ts'],
          environment: 'node',
          setupFiles: ['e2e/harness/sanitizer-check.ts'],
          testTimeout: 90_000,
          hookTimeout: 60_000,
          fileParallelism: false,
        },
      },
    ],
  },
});
