/**
 * How long work talks to the runner: one progress callback, and a cancel token that the work checks
 * at fixed points. Setting the token never interrupts a request or a model call in progress.
 */
import type { AudioPosition, ProgressStatus } from './job';

/**
 * Status, percent 0–100, an optional short text and the time reached in the audio; a call without
 * detail or position clears the shown one.
 */
export type ProgressCallback = (status: ProgressStatus, percent: number, detail?: string, position?: AudioPosition) => void;

export interface CancelToken {
  cancelled: boolean;
}

export const CANCELLED = 'cancelled';

export function throwIfCancelled(token: CancelToken): void {
  if (token.cancelled) throw new Error(CANCELLED);
}
