/**
 * Where the timeline's peaks come from for one job. In the desktop app the host answers them from
 * the file's path (its cache, or one decode); the samples never reach the page. In a plain browser,
 * or for a job that only has a browser file, the page decodes the file itself once and keeps only
 * the 10 ms buckets.
 */
import { decodeFileInPage, pcm16Samples } from '../../../core/audio_loading';
import { invokeCommand, isDesktop } from '../../../core/host_bridge';
import { BUCKETS_PER_SECOND, bucketColumns, bucketPeaks, type PeakWindow } from './waveform_peaks';

export interface WaveformSource {
  /** The peaks of that range in that many columns; rejects when the audio cannot be read. */
  peaks(start: number, end: number, columns: number): Promise<PeakWindow>;
}

/** The most columns one request may ask for (the host's limit). */
export const MAX_COLUMNS = 65536;

function hostSource(path: string): WaveformSource {
  return {
    async peaks(start, end, columns) {
      const bytes = await invokeCommand<Uint8Array>('audio_peaks', { path, start, end, columns });
      return { start, end, values: pcm16Samples(bytes) };
    },
  };
}

function pageSource(file: File): WaveformSource {
  let buckets: Promise<Int16Array> | null = null;
  const load = async () => {
    const samples = await decodeFileInPage({ name: file.name, size: file.size, mime: file.type, file });
    if (!samples) throw new Error('the audio could not be decoded');
    return bucketPeaks(samples);
  };
  return {
    async peaks(start, end, columns) {
      buckets ??= load();
      const values = bucketColumns(await buckets, start * BUCKETS_PER_SECOND, end * BUCKETS_PER_SECOND, columns);
      return { start, end, values };
    },
  };
}

/** The source for a job's media, or null when it has none the page can reach. */
export function waveformSourceFor(path: string | undefined, file: File | undefined): WaveformSource | null {
  if (isDesktop() && path) return hostSource(path);
  if (file) return pageSource(file);
  return null;
}
