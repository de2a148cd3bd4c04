/**
 * How long work talks to the runner: one progress callback, and a cancel token that the work checks
 * at fixed points. Setting the token never interrupts a request or a model call in progress.
 */
import type { ProgressStatus } from './job';

/** Status, percent 0–100, and an optional short text; a call without detail clears the shown one. */
export type ProgressCallback = (status: ProgressStatus, percent: number, detail?: string) => void;

export interface CancelToken {
  cancelled: boolean;
}

export const CANCELLED = 'cancelled';

export function throwIfCancelled(token: CancelToken): void {
  if (token.cancelled) throw new Error(CANCELLED);
}
