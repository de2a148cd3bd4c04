import { defineConfig } from 'vitest/config';

// Whole-hour encodes, one at a time.
export default defineConfig({
  test: {
    include: [],
    benchmark: { include: ['bench/flac/**/*.bench.ts'] },
    environment: 'node',
    testTimeout: 3600_000,
    hookTimeout: 3600_000,
    fileParallelism: false,
  },
});
