/**
 * The runner: takes queued jobs in list order, hands each to its engine and stores the outcome.
 * Jobs of online engines run side by side up to the set limit; offline jobs run one at a time
 * (each uses every core). Whenever a job is queued or ends, the runner looks for what may start.
 */
import type { Segment, Transcript } from '../documents';
import type { Job } from './job';
import { CANCELLED, type CancelToken, type ProgressCallback } from './run_control';
import { errorMessage } from '../core/errors';
import { jobsToStart } from './run_limits';

/** Receives every segment a running job has written so far, each time more arrive. */
export type LiveSegments = (segments: Segment[]) => void;

export type TranscribeFunction = (
  job: Job,
  progress: ProgressCallback,
  token: CancelToken,
  live?: LiveSegments,
) => Promise<Transcript>;

export interface RunnerHost {
  jobs(): readonly Job[];
  update(id: string, patch: Partial<Job>): void;
  transcribe: TranscribeFunction;
  notifyDone(name: string): void;
  /** How many jobs of online engines may run at once, read each time jobs are started. */
  onlineJobs(): number;
}

export interface Runner {
  /** Starts the queued jobs that may start now; resolves when the queue has run empty. */
  runQueue(): Promise<void>;
  /** The token of the job being run, if it is running. */
  tokenOf(id: string): CancelToken | undefined;
}

export function createRunner(host: RunnerHost): Runner {
  const tokens = new Map<string, CancelToken>();
  const running = new Set<string>();
  let idle: Promise<void> = Promise.resolve();
  let settle: (() => void) | undefined;

  async function runJob(job: Job): Promise<void> {
    const token: CancelToken = { cancelled: false };
    tokens.set(job.id, token);
    const hadTranscript = job.transcript !== undefined;
    // Reports after a cancel are dropped: the job shows its last status until it is reset below.
    const progress: ProgressCallback = (status, percent, detail, position) => {
      if (!token.cancelled) host.update(job.id, { status, progress: percent, detail, position });
    };
    const live: LiveSegments = (segments) => {
      if (!token.cancelled) host.update(job.id, { liveSegments: segments });
    };
    try {
      const transcript = await host.transcribe(job, progress, token, live);
      host.update(job.id, { status: 'done', progress: 100, detail: undefined, position: undefined, liveSegments: undefined, transcript, dirty: true });
      host.notifyDone(job.name);
    } catch (error) {
      const message = errorMessage(error);
      if (message === CANCELLED || token.cancelled) {
        host.update(job.id, { status: hadTranscript ? 'done' : 'ready', progress: 0, detail: undefined, position: undefined, liveSegments: undefined });
      } else {
        // The progress stays where it stopped, and an earlier transcript stays in place.
        host.update(job.id, { status: 'error', error: message, detail: undefined, position: undefined, liveSegments: undefined });
      }
    } finally {
      tokens.delete(job.id);
    }
  }

  function startWhatMay(): void {
    const jobs = host.jobs();
    for (const id of jobsToStart(jobs, running, host.onlineJobs())) {
      const job = jobs.find((candidate) => candidate.id === id)!;
      running.add(id);
      void runJob(job).finally(() => {
        running.delete(id);
        startWhatMay();
      });
    }
    if (running.size === 0 && settle) {
      settle();
      settle = undefined;
    }
  }

  function runQueue(): Promise<void> {
    if (running.size === 0 && !settle) idle = new Promise<void>((resolve) => (settle = resolve));
    startWhatMay();
    return idle;
  }

  return { runQueue, tokenOf: (id) => tokens.get(id) };
}
