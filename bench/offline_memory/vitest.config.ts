import { defineConfig } from 'vitest/config';

// Long offline jobs, one at a time, with the machine to themselves.
export default defineConfig({
  test: {
    include: [],
    benchmark: { include: ['bench/offline_memory/**/*.bench.ts'] },
    environment: 'node',
    testTimeout: 6 * 3600_000,
    hookTimeout: 600_000,
    fileParallelism: false,
  },
});
