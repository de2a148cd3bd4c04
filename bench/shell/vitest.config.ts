import { defineConfig } from 'vitest/config';

// The shell's benchmarks start the real app: one at a time, with room for its start-up.
export default defineConfig({
  test: {
    include: [],
    benchmark: { include: ['bench/shell/**/*.bench.ts'] },
    environment: 'node',
    testTimeout: 300_000,
    hookTimeout: 120_000,
    fileParallelism: false,
  },
});
