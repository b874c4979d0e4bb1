import { fileURLToPath } from 'node:url';
import { defineConfig } from 'vitest/config';

// The page benchmarks run on their own, in chromium: `npx vitest run --config bench/page/vitest.config.ts`.
export default defineConfig({
  test: {
    root: fileURLToPath(new URL('../..', import.meta.url)),
    include: ['bench/page/**/*.bench-run.ts'],
    environment: 'node',
    testTimeout: 1_800_000,
    hookTimeout: 1_800_000,
  },
});
