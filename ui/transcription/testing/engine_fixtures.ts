/**
 * Small fixtures shared by the engine tests: a job, a progress recorder, a fake clock and settings.
 * Never imported by the application.
 */
import { afterEach } from 'vitest';
import { defaultSettings, settingsStore, type Settings } from '../../core/settings';
import type { AudioPosition, Job } from '../job';
import type { ProgressCallback } from '../run_control';
import type { ServiceContext } from '../service_calls';

export function testJob(patch: Partial<Job> = {}): Job {
  return {
    id: 'job-1',
    name: 'talk.mp3',
    size: 0,
    mime: 'audio/mpeg',
    status: 'queued',
    progress: 0,
    engine: 'groq',
    language: 'auto',
    ...patch,
  };
}

/** A job whose bytes are held in memory, as in a plain browser. */
export function browserJob(bytes: Uint8Array, patch: Partial<Job> = {}): Job {
  const name = patch.name ?? 'talk.mp3';
  return testJob({ name, size: bytes.length, file: new File([bytes as Uint8Array<ArrayBuffer>], name), ...patch });
}

export function useSettings(patch: Partial<Settings>): void {
  settingsStore.setState({ s: { ...defaultSettings, ...patch } });
}

/** A report as the engine made it; the time reached in the audio only when the engine gave one. */
export type ProgressReport =
  | [status: string, percent: number, detail: string | undefined]
  | [status: string, percent: number, detail: string | undefined, position: AudioPosition];

export function progressRecorder(): { reports: ProgressReport[]; progress: ProgressCallback } {
  const reports: ProgressReport[] = [];
  return {
    reports,
    progress: (status, percent, detail, position) => reports.push(position ? [status, percent, detail, position] : [status, percent, detail]),
  };
}

/** Services at `origin` with a clock that records each wait instead of waiting (or waits for what `onSleep` answers). */
export function localServices(origin: string, onSleep?: (ms: number) => unknown): ServiceContext & { waits: number[] } {
  const waits: number[] = [];
  return {
    waits,
    apiBase: () => origin,
    sleep: async (ms) => {
      waits.push(ms);
      await onSleep?.(ms);
    },
    // A fixed clock, so that a Retry-After date reads the same in every run.
    now: () => Date.parse('2026-03-02T10:00:00Z'),
  };
}

/** What JSON.parse says about this text, for comparing failure messages. */
export function jsonReaderMessage(text: string): string {
  try {
    JSON.parse(text);
  } catch (error) {
    return (error as Error).message;
  }
  throw new Error('the text is valid JSON');
}

/** A tone with 1 s of silence at each of the given seconds, as 16 kHz samples. */
export function toneWithGaps(seconds: number, gaps: number[] = []): Float32Array {
  const samples = new Float32Array(seconds * 16000);
  for (let i = 0; i < samples.length; i++) samples[i] = i % 2 === 0 ? 0.1 : -0.1;
  for (const gap of gaps) samples.fill(0, gap * 16000, (gap + 1) * 16000);
  return samples;
}

/** Registers servers to be closed after each test of the calling file; returns the register function. */
export function closeServersAfterEach(): <T extends { close(): Promise<void> }>(server: T) => T {
  const open: { close(): Promise<void> }[] = [];
  afterEach(async () => {
    await Promise.all(open.splice(0).map((server) => server.close()));
  });
  return (server) => {
    open.push(server);
    return server;
  };
}
