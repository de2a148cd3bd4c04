/**
 * How much online work runs at once, and how long to wait when a service says "too many requests".
 * Pure: the runner and the engines ask these functions and do the waiting themselves.
 */
import type { Settings } from '../core/settings';
import type { JobStatus } from './job';

/** Engines whose work happens on a service: many of their jobs can run side by side. */
const NETWORK_ENGINES: readonly string[] = ['groq', 'openai', 'server', 'assemblyai', 'deepgram'];

export function isNetworkEngine(engine: string): boolean {
  return NETWORK_ENGINES.includes(engine);
}

/** A whole number setting held to its range; anything else gives the default. */
function wholeIn(value: unknown, min: number, max: number, fallback: number): number {
  if (typeof value !== 'number' || !Number.isFinite(value)) return fallback;
  return Math.min(max, Math.max(min, Math.round(value)));
}

export const ONLINE_JOBS_RANGE = { min: 1, max: 8, fallback: 3 } as const;
export const SERVER_REQUESTS_RANGE = { min: 1, max: 16, fallback: 1 } as const;

export function onlineJobsLimit(settings: Pick<Settings, 'onlineJobs'>): number {
  const { min, max, fallback } = ONLINE_JOBS_RANGE;
  return wholeIn(settings.onlineJobs, min, max, fallback);
}

export function serverRequestsLimit(settings: Pick<Settings, 'serverRequests'>): number {
  const { min, max, fallback } = SERVER_REQUESTS_RANGE;
  return wholeIn(settings.serverRequests, min, max, fallback);
}

export interface QueuedJob {
  id: string;
  status: JobStatus;
  engine: string;
}

/**
 * The queued jobs to start now, in list order. Jobs of network engines run up to `onlineJobs` at
 * once; every other job (the offline engine uses every core) runs alone among its kind. A job that
 * cannot start yet does not hold back later jobs of the other kind.
 */
export function jobsToStart(jobs: readonly QueuedJob[], running: ReadonlySet<string>, onlineJobs: number): string[] {
  let network = 0;
  let local = 0;
  for (const job of jobs) {
    if (!running.has(job.id)) continue;
    if (isNetworkEngine(job.engine)) network++;
    else local++;
  }
  const starts: string[] = [];
  for (const job of jobs) {
    if (job.status !== 'queued' || running.has(job.id)) continue;
    if (isNetworkEngine(job.engine)) {
      if (network >= onlineJobs) continue;
      network++;
    } else {
      if (local >= 1) continue;
      local++;
    }
    starts.push(job.id);
  }
  return starts;
}

/** Waits after each 429 answer without a Retry-After; a seventh 429 ends the run. */
export const RATE_LIMIT_WAITS = [20, 40, 60, 80, 100, 120] as const;
/** The longest a Retry-After is obeyed for; a service asking for more is waited on this long. */
const MOST_RETRY_AFTER = 600;

/**
 * Seconds to wait before sending again after the `attempt`-th 429 answer (0-based), or null when
 * the run should give up. A Retry-After header (seconds, or an HTTP date) says how long; without
 * one the waits grow from 20 s to 120 s.
 */
export function rateLimitWait(attempt: number, retryAfter: string | undefined, now: number): number | null {
  if (attempt >= RATE_LIMIT_WAITS.length) return null;
  const asked = retryAfterSeconds(retryAfter, now);
  return asked === undefined ? RATE_LIMIT_WAITS[attempt] : Math.min(MOST_RETRY_AFTER, Math.max(1, asked));
}

function retryAfterSeconds(value: string | undefined, now: number): number | undefined {
  const text = value?.trim();
  if (!text) return undefined;
  if (/^\d+$/.test(text)) return Number(text);
  const date = Date.parse(text);
  return Number.isNaN(date) ? undefined : Math.ceil((date - now) / 1000);
}
