/**
 * What the online engines share: where the services are, how long to wait, how the media file is
 * sent, and the failure texts common to them.
 */
import { readMediaBytes } from '../core/audio_loading';
import { isDesktop } from '../core/host_bridge';
import { httpBinary, httpUploadFile, type HttpHeaders, type HttpResult } from '../core/http';
import { translate } from '../core/i18n';
import { apiBase, type ApiService } from '../core/service_config';
import type { MediaFile } from '../core/media_types';
import { rateLimitWait } from './run_limits';
import { throwIfCancelled, type CancelToken } from './run_control';

/** The service addresses and the clock; tests point them at local servers and a fake clock. */
export interface ServiceContext {
  apiBase(service: ApiService): string;
  sleep(ms: number): Promise<void>;
  /** Milliseconds since the epoch, for Retry-After dates. */
  now(): number;
}

export const liveServices: ServiceContext = {
  apiBase,
  sleep: (ms) => new Promise((resolve) => setTimeout(resolve, ms)),
  now: () => Date.now(),
};

/** An API origin joined with one of the service's fixed paths. */
export function serviceUrl(base: string, path: string): string {
  return base.replace(/\/+$/, '') + path;
}

export function badKeyError(): Error {
  return new Error(translate('err.badKey'));
}

/** The start of a refused answer's body, enough to tell what went wrong. */
export function bodyHead(body: string): string {
  return body.slice(0, 300);
}

/**
 * A JSON answer, typed as the service documents it (every field optional, since nothing is
 * guaranteed); a body that is not JSON fails with the reader's own message.
 */
export function readJson<T>(body: string): Partial<T> {
  const value: unknown = JSON.parse(body);
  return value !== null && typeof value === 'object' ? (value as Partial<T>) : {};
}

/** A number from an answer, or the fallback when the field is missing or not a number. */
export function numberOr(value: unknown, fallback: number): number {
  return typeof value === 'number' && Number.isFinite(value) ? value : fallback;
}

export function textOf(value: unknown): string {
  return typeof value === 'string' ? value : '';
}

/**
 * POSTs the media file itself. On the desktop the host reads it from disk, so the page never holds
 * it; otherwise its bytes go with the request.
 */
export async function postMediaFile(url: string, headers: HttpHeaders, media: MediaFile): Promise<HttpResult> {
  if (isDesktop() && media.path) return httpUploadFile('POST', url, headers, media.path);
  return httpBinary('POST', url, headers, await readMediaBytes(media));
}

/** How often a wait looks at the cancel token: a cancel never waits out a long Retry-After. */
const CANCEL_CHECK_MS = 250;

/** Waits `ms`, or less when the token is set meanwhile; then fails with "cancelled" if it is. */
export async function waitUnlessCancelled(ms: number, token: CancelToken, services: ServiceContext): Promise<void> {
  let timer: ReturnType<typeof setTimeout> | undefined;
  const cancelled = new Promise<void>((resolve) => {
    const check = () => (token.cancelled ? resolve() : (timer = setTimeout(check, CANCEL_CHECK_MS)));
    check();
  });
  try {
    await Promise.race([services.sleep(ms), cancelled]);
  } finally {
    clearTimeout(timer);
  }
  throwIfCancelled(token);
}

/**
 * Sends the request, and again while the service answers 429: as long as its Retry-After asks,
 * else 20 s growing to 120 s, at most six waits (then the last answer is the result). Each wait is
 * announced to `waiting` with its seconds; a cancel during a wait ends the run.
 */
export async function sendRespectingRateLimits(
  send: () => Promise<HttpResult>,
  waiting: (seconds: number) => void,
  token: CancelToken,
  services: ServiceContext,
): Promise<HttpResult> {
  let answer = await send();
  for (let attempt = 0; answer.status === 429; attempt++) {
    const seconds = rateLimitWait(attempt, answer.retryAfter, services.now());
    if (seconds === null) break;
    waiting(seconds);
    await waitUnlessCancelled(seconds * 1000, token, services);
    answer = await send();
  }
  return answer;
}
