import { defineConfig } from 'vitest/config';

// Several runs of the real app's command line, one at a time, with room for them.
export default defineConfig({
  test: {
    include: [],
    benchmark: { include: ['bench/scale/**/*.bench.ts'] },
    environment: 'node',
    testTimeout: 3600_000,
    hookTimeout: 300_000,
    fileParallelism: false,
  },
});
