/**
 * Download progress of a model summed over its files: one entry per file, reported as the share of
 * all bytes loaded so far and as megabytes, such as "12 / 80 MB".
 */
import type { ProgressCallback } from './run_control';

export interface ModelProgress {
  /** Records a file's bytes so far and reports the sum. */
  update(key: string, loaded: number, total: number): void;
}

const MB = 1_000_000;

export function createModelProgress(progress: ProgressCallback): ModelProgress {
  const files = new Map<string, { loaded: number; total: number }>();
  return {
    update(key, loaded, total) {
      files.set(key, { loaded, total });
      let loadedSum = 0;
      let totalSum = 0;
      for (const file of files.values()) {
        loadedSum += file.loaded;
        totalSum += file.total;
      }
      const percent = totalSum > 0 ? (loadedSum / totalSum) * 100 : 0;
      progress('model', percent, `${Math.round(loadedSum / MB)} / ${Math.round(totalSum / MB)} MB`);
    },
  };
}
