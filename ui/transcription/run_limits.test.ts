import { describe, expect, it } from 'vitest';
import { defaultSettings } from '../core/settings';
import { jobsToStart, onlineJobsLimit, rateLimitWait, serverRequestsLimit, type QueuedJob } from './run_limits';

/** Jobs from a compact notation: "q:groq" is a queued Groq job, "t:whisper-local" a transcribing offline one. */
function jobs(...entries: string[]): QueuedJob[] {
  const statuses: Record<string, QueuedJob['status']> = { q: 'queued', t: 'transcribing', r: 'ready', d: 'done' };
  return entries.map((entry, i) => {
    const [status, engine] = entry.split(':');
    return { id: String(i), status: statuses[status], engine };
  });
}

describe('jobsToStart', () => {
  it.each([
    ['three online jobs under a limit of 2', jobs('q:groq', 'q:server', 'q:openai'), [], 2, ['0', '1']],
    ['free slots only', jobs('t:groq', 'q:groq', 'q:groq'), ['0'], 2, ['1']],
    ['a full limit starts nothing online', jobs('t:groq', 't:deepgram', 'q:assemblyai'), ['0', '1'], 2, []],
    ['one offline job at a time, beside online ones', jobs('q:whisper-local', 'q:whisper-local', 'q:groq'), [], 3, ['0', '2']],
    ['a waiting offline job does not hold back online ones', jobs('t:whisper-local', 'q:whisper-local', 'q:server'), ['0'], 1, ['2']],
    ['unknown engines count as offline', jobs('q:something-new', 'q:whisper-local'), [], 8, ['0']],
    ['only queued jobs, in list order', jobs('r:groq', 'd:groq', 'q:groq', 'q:groq'), [], 8, ['2', '3']],
    ['a started job that still shows queued is not started again', jobs('q:groq', 'q:groq'), ['0'], 1, []],
  ])('%s', (_case, list, running, limit, expected) => {
    expect(jobsToStart(list, new Set(running), limit)).toEqual(expected);
  });
});

describe('limits from the settings', () => {
  it.each([
    [undefined, 3, 1],
    [0, 1, 1],
    [2.6, 3, 3],
    [12, 8, 12],
    [99, 8, 16],
    ['4', 3, 1],
  ])('%s gives %i jobs and %i requests', (value, jobsAtOnce, requests) => {
    const settings = { ...defaultSettings, onlineJobs: value as number, serverRequests: value as number };
    expect(onlineJobsLimit(settings)).toBe(jobsAtOnce);
    expect(serverRequestsLimit(settings)).toBe(requests);
  });
});

describe('rateLimitWait', () => {
  const now = Date.parse('2026-03-02T10:00:00Z');
  it.each([
    [0, undefined, 20],
    [2, undefined, 60],
    [5, undefined, 120],
    [6, undefined, null],
    [0, '7', 7],
    [3, ' 45 ', 45],
    [0, '0', 1],
    [0, '86400', 600],
    [0, 'Mon, 02 Mar 2026 10:00:30 GMT', 30],
    [0, 'Mon, 02 Mar 2026 09:00:00 GMT', 1],
    [1, 'soon', 40],
    [6, '5', null],
  ])('after 429 number %i with Retry-After %s waits %s s', (attempt, retryAfter, expected) => {
    expect(rateLimitWait(attempt, retryAfter, now)).toBe(expected);
  });
});
