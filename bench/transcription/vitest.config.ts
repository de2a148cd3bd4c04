import { defineConfig } from 'vitest/config';

// An hour of audio through the real app, a few times over: one run at a time, with room for it.
export default defineConfig({
  test: {
    include: [],
    benchmark: { include: ['bench/transcription/**/*.bench.ts'] },
    environment: 'node',
    testTimeout: 900_000,
    hookTimeout: 300_000,
    fileParallelism: false,
  },
});
