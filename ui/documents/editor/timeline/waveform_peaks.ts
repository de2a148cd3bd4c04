/**
 * Waveform peaks as the timeline draws them: a min/max pair of 16-bit sample values per column of a
 * time range. The host computes them from its cache; in a plain browser the page computes the same
 * 10 ms buckets from the audio it decoded itself. Pure functions over plain arrays.
 */

/** Samples per bucket: 10 ms at 16 kHz, as the host's summary. */
export const BUCKET_SAMPLES = 160;
export const BUCKETS_PER_SECOND = 16000 / BUCKET_SAMPLES;

/** The peaks of a time range: `values` holds min then max per column, equal columns from start to end. */
export interface PeakWindow {
  /** Seconds. */
  start: number;
  end: number;
  values: Int16Array;
}

export function columnCount(window: PeakWindow): number {
  return window.values.length / 2;
}

/** A sample as a 16-bit value: floats in -1..1 are scaled the way the host quantises. */
function toInt16(value: number): number {
  if (Number.isNaN(value)) return 0;
  return Math.trunc(Math.max(-1, Math.min(1, value)) * 32767);
}

/** Every 10 ms bucket's min and max; the last bucket may be short. */
export function bucketPeaks(samples: Int16Array | Float32Array): Int16Array {
  const scale = samples instanceof Float32Array;
  const buckets = Math.ceil(samples.length / BUCKET_SAMPLES);
  const out = new Int16Array(buckets * 2);
  for (let bucket = 0; bucket < buckets; bucket++) {
    const from = bucket * BUCKET_SAMPLES;
    const to = Math.min(samples.length, from + BUCKET_SAMPLES);
    let low = Infinity;
    let high = -Infinity;
    for (let i = from; i < to; i++) {
      const value = samples[i];
      if (value < low) low = value;
      if (value > high) high = value;
    }
    out[bucket * 2] = scale ? toInt16(low) : low;
    out[bucket * 2 + 1] = scale ? toInt16(high) : high;
  }
  return out;
}

/**
 * Buckets (min/max pairs) from bucket `first` to `end` (fractional) reduced to `columns` columns, as
 * the host answers: a column takes every bucket it touches; outside the audio it holds zeros.
 */
export function bucketColumns(buckets: Int16Array, first: number, end: number, columns: number): Int16Array {
  const out = new Int16Array(columns * 2);
  const count = buckets.length / 2;
  if (!(end > first)) return out;
  const per = (end - first) / columns;
  for (let column = 0; column < columns; column++) {
    const from = first + per * column;
    const to = from + per;
    if (to <= 0 || from >= count) continue;
    const a = Math.max(0, Math.floor(from));
    const b = Math.min(count, Math.max(Math.ceil(to), Math.floor(from) + 1));
    let low = buckets[a * 2];
    let high = buckets[a * 2 + 1];
    for (let i = a + 1; i < b; i++) {
      if (buckets[i * 2] < low) low = buckets[i * 2];
      if (buckets[i * 2 + 1] > high) high = buckets[i * 2 + 1];
    }
    out[column * 2] = low;
    out[column * 2 + 1] = high;
  }
  return out;
}

/** The min and max over the window's columns that lie between two times; null where it has none. */
export function peakBetween(window: PeakWindow, from: number, to: number): [number, number] | null {
  const columns = columnCount(window);
  const per = (window.end - window.start) / columns;
  const a = Math.max(0, Math.floor((from - window.start) / per));
  const b = Math.min(columns, Math.max(a + 1, Math.ceil((to - window.start) / per)));
  if (a >= columns || b <= 0) return null;
  let low = window.values[a * 2];
  let high = window.values[a * 2 + 1];
  for (let i = a + 1; i < b; i++) {
    if (window.values[i * 2] < low) low = window.values[i * 2];
    if (window.values[i * 2 + 1] > high) high = window.values[i * 2 + 1];
  }
  return [low, high];
}

/** Below this swing (about -36 dB of full scale) a column counts as quiet. */
export const QUIET_SWING = 1000;

/**
 * The quiet time nearest to `time` within `radius` seconds, for an edge to snap to: `time` itself
 * when it is quiet there, else the middle of the nearest quiet column. Null when no column there is
 * quiet (or the window does not reach there).
 */
export function quietTimeNear(window: PeakWindow, time: number, radius: number): number | null {
  const columns = columnCount(window);
  if (columns === 0) return null;
  const per = (window.end - window.start) / columns;
  const centre = (time - window.start) / per;
  const reach = Math.ceil(radius / per);
  let best: number | null = null;
  for (let offset = 0; offset <= reach && best === null; offset++) {
    for (const column of offset === 0 ? [Math.floor(centre)] : [Math.floor(centre) - offset, Math.floor(centre) + offset]) {
      if (column < 0 || column >= columns) continue;
      const at = offset === 0 ? time : window.start + (column + 0.5) * per;
      if (Math.abs(at - time) > radius) continue;
      if (window.values[column * 2 + 1] - window.values[column * 2] <= QUIET_SWING) {
        if (best === null || Math.abs(at - time) < Math.abs(best - time)) best = at;
      }
    }
  }
  return best;
}
