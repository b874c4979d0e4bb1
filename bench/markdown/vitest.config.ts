import { fileURLToPath } from 'node:url';
import { defineConfig } from 'vitest/config';

// The Markdown benchmark runs on its own: `npx vitest run --config bench/markdown/vitest.config.ts`.
// happy-dom, because jsdom grows quadratically on documents this size.
export default defineConfig({
  test: {
    root: fileURLToPath(new URL('../..', import.meta.url)),
    include: ['bench/markdown/**/*.bench-run.ts'],
    environment: 'happy-dom',
    testTimeout: 1_800_000,
    hookTimeout: 1_800_000,
  },
});
