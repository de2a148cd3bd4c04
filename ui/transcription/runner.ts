/**
 * The single runner: takes queued jobs one at a time in list order, hands each to its engine and
 * stores the outcome. Jobs queued while it works are picked up by the same loop.
 */
import type { Transcript } from '../documents';
import type { Job } from './job';
import { CANCELLED, type CancelToken, type ProgressCallback } from './run_control';
import { errorMessage } from '../core/errors';

export type TranscribeFunction = (job: Job, progress: ProgressCallback, token: CancelToken) => Promise<Transcript>;

export interface RunnerHost {
  jobs(): readonly Job[];
  update(id: string, patch: Partial<Job>): void;
  transcribe: TranscribeFunction;
  notifyDone(name: string): void;
}

export interface Runner {
  /** Starts the loop unless it is already running. */
  runQueue(): Promise<void>;
  /** The token of the job being run, if it is running. */
  tokenOf(id: string): CancelToken | undefined;
}

export function createRunner(host: RunnerHost): Runner {
  let active = false;
  const tokens = new Map<string, CancelToken>();

  async function runJob(job: Job): Promise<void> {
    const token: CancelToken = { cancelled: false };
    tokens.set(job.id, token);
    const hadTranscript = job.transcript !== undefined;
    // Reports after a cancel are dropped: the job shows its last status until it is reset below.
    const progress: ProgressCallback = (status, percent, detail) => {
      if (!token.cancelled) host.update(job.id, { status, progress: percent, detail });
    };
    try {
      const transcript = await host.transcribe(job, progress, token);
      host.update(job.id, { status: 'done', progress: 100, detail: undefined, transcript, dirty: true });
      host.notifyDone(job.name);
    } catch (error) {
      const message = errorMessage(error);
      if (message === CANCELLED || token.cancelled) {
        host.update(job.id, { status: hadTranscript ? 'done' : 'ready', progress: 0, detail: undefined });
      } else {
        // The progress stays where it stopped, and an earlier transcript stays in place.
        host.update(job.id, { status: 'error', error: message, detail: undefined });
      }
    } finally {
      tokens.delete(job.id);
    }
  }

  async function runQueue(): Promise<void> {
    if (active) return;
    active = true;
    try {
      for (;;) {
        const next = host.jobs().find((job) => job.status === 'queued');
        if (!next) break;
        await runJob(next);
      }
    } finally {
      active = false;
    }
  }

  return { runQueue, tokenOf: (id) => tokens.get(id) };
}
