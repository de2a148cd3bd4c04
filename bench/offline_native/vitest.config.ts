import { defineConfig } from 'vitest/config';

// Hours of model work on a small machine: one benchmark at a time, with room for it.
export default defineConfig({
  test: {
    include: [],
    benchmark: { include: ['bench/offline_native/**/*.bench.ts'] },
    environment: 'node',
    testTimeout: 12 * 3600_000,
    hookTimeout: 600_000,
    fileParallelism: false,
  },
});
