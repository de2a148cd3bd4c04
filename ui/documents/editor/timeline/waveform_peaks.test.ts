import { describe, expect, it } from 'vitest';
import { BUCKET_SAMPLES, bucketColumns, bucketPeaks, peakBetween, quietTimeNear, type PeakWindow } from './waveform_peaks';

/** A second of silence, a second of a half-scale 440 Hz tone, then 37 samples of silence. */
function toneAndSilence(): Int16Array {
  const samples = new Int16Array(32037);
  for (let i = 0; i < 16000; i++) samples[16000 + i] = Math.round(16383 * Math.sin((2 * Math.PI * 440 * i) / 16000));
  return samples;
}

function reference(samples: ArrayLike<number>): number[] {
  const out: number[] = [];
  for (let at = 0; at < samples.length; at += BUCKET_SAMPLES) {
    const bucket = Array.from(samples).slice(at, at + BUCKET_SAMPLES);
    out.push(Math.min(...bucket), Math.max(...bucket));
  }
  return out;
}

describe('waveform peaks', () => {
  it('gives every 10 ms bucket its exact min and max, a short last bucket included', () => {
    const samples = toneAndSilence();
    const peaks = bucketPeaks(samples);
    expect(Array.from(peaks)).toEqual(reference(samples));
    expect(peaks.length).toBe(201 * 2);
    expect(peaks[150 * 2 + 1]).toBeGreaterThan(16300);
    expect([peaks[400], peaks[401]]).toEqual([0, 0]);
  });

  it('scales decoded floats as the host quantises them', () => {
    expect(Array.from(bucketPeaks(new Float32Array([0.5, -1, 2, Number.NaN])))).toEqual([-32767, 32767]);
    expect(Array.from(bucketPeaks(new Float32Array([0.5, 0.25])))).toEqual([8191, 16383]);
  });

  it('reduces buckets to columns as the host does, with nothing outside the audio', () => {
    const buckets = new Int16Array([-1, 1, -4, 2, -2, 8, -3, 3, 0, 0, -9, 5]);
    expect(Array.from(bucketColumns(buckets, 0, 6, 3))).toEqual([-4, 2, -3, 8, -9, 5]);
    expect(Array.from(bucketColumns(buckets, 2, 3, 2))).toEqual([-2, 8, -2, 8]);
    expect(Array.from(bucketColumns(buckets, -2, 8, 5))).toEqual([0, 0, -4, 2, -3, 8, -9, 5, 0, 0]);
    expect(Array.from(bucketColumns(buckets, 0.5, 2.5, 2))).toEqual([-4, 2, -4, 8]);
  });

  const window: PeakWindow = { start: 10, end: 20, values: new Int16Array([-9000, 9000, -100, 100, -8000, 7000, 0, 0, -5000, 5000]) };

  it('reads the peak between two times from the columns that cover them', () => {
    expect(peakBetween(window, 12, 14)).toEqual([-100, 100]);
    expect(peakBetween(window, 11, 15)).toEqual([-9000, 9000]);
    expect(peakBetween(window, 25, 26)).toBeNull();
  });

  it('finds the quiet moment nearest to an edge within reach, or none', () => {
    // Already quiet there: stays.
    expect(quietTimeNear(window, 13.2, 1)).toBe(13.2);
    // Loud at 15, quiet columns centred at 13 and 17: the nearer one.
    expect(quietTimeNear(window, 15.5, 2)).toBe(17);
    expect(quietTimeNear(window, 15, 0.5)).toBeNull();
    expect(quietTimeNear(window, 19, 0.5)).toBeNull();
  });
});
