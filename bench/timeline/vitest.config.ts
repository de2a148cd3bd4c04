import { defineConfig } from 'vitest/config';

// The timeline in the real app, one measurement at a time.
export default defineConfig({
  test: {
    include: [],
    benchmark: { include: ['bench/timeline/**/*.bench.ts'] },
    environment: 'node',
    testTimeout: 900_000,
    hookTimeout: 300_000,
    fileParallelism: false,
  },
});
