/**
 * Unsaved work is never lost without a word: closing asks first while a transcript has unsaved
 * changes, recovery copies follow the job list, and copies left by a run that ended abruptly are
 * offered back at the next start.
 */
import { isDesktop } from '../../core/host_bridge';
import { translate } from '../../core/i18n';
import { createStore } from '../../core/store';
import type { Job } from '../../transcription/job';
import { jobStore } from '../../transcription/job_store';
import {
  jobFromRecovery,
  keepRecoveryCopies,
  pageRecoveryStorage,
  type RecoveryKeeper,
  type RecoveryStorage,
} from '../../transcription/recovery';

/** What the desktop host asks before it closes the window. */
export interface CloseQuestion {
  message: string;
  /** The copies to discard when the user closes anyway. */
  recoveryIds: string[];
}

declare global {
  interface Window {
    __qmrCloseQuestion?: () => CloseQuestion | null;
  }
}

/** Jobs recovered from an earlier run, waiting for the user to restore or discard them. */
export const recoveryOfferStore = createStore<{ offered: Job[] }>(() => ({ offered: [] }));

let storage: RecoveryStorage | undefined;
let keeper: RecoveryKeeper | undefined;

function unsavedJobs(): Job[] {
  return jobStore.getState().jobs.filter((job) => job.dirty && job.transcript);
}

/** Null when closing loses nothing; else the question to ask, in the UI language. */
export function closeQuestion(): CloseQuestion | null {
  const unsaved = unsavedJobs();
  if (unsaved.length === 0) return null;
  return { message: translate('app.confirmClose'), recoveryIds: unsaved.map((job) => job.id) };
}

function warnBeforeUnload(event: BeforeUnloadEvent): void {
  if (unsavedJobs().length === 0) return;
  // Browsers show their own text; both calls are needed across browser versions.
  event.preventDefault();
  event.returnValue = '';
}

async function offerEarlierCopies(from: RecoveryStorage): Promise<void> {
  const open = new Set(jobStore.getState().jobs.map((job) => job.id));
  const offered: Job[] = [];
  for (const [id, text] of await from.list()) {
    if (open.has(id)) continue;
    try {
      offered.push(jobFromRecovery(id, text));
    } catch (error) {
      // An unreadable copy is left where it is; it can still be looked at by hand.
      console.warn('recovery copy ignored', id, error);
    }
  }
  if (offered.length > 0) recoveryOfferStore.setState({ offered });
}

/**
 * Starts keeping recovery copies and answering the close question, then offers the copies an
 * earlier run left behind. Returns the function that stops all of it.
 */
export function startUnsavedWorkGuard(from: RecoveryStorage = pageRecoveryStorage()): () => void {
  storage = from;
  keeper = keepRecoveryCopies(jobStore, from);
  window.__qmrCloseQuestion = closeQuestion;
  if (!isDesktop()) window.addEventListener('beforeunload', warnBeforeUnload);
  offerEarlierCopies(from).catch((error) => console.warn('recovery copies', error));
  const stopped = keeper;
  return () => {
    stopped.stop();
    if (keeper === stopped) keeper = undefined;
    delete window.__qmrCloseQuestion;
    window.removeEventListener('beforeunload', warnBeforeUnload);
  };
}

/** Writes the recovery copies that wait for a pause now: something has gone wrong, and the window may be closed next. */
export function flushRecoveryCopies(): Promise<void> {
  return keeper?.flush() ?? Promise.resolve();
}

/** Adds the offered jobs back to the list, still unsaved; their copies stay until they are saved. */
export function restoreRecovered(): void {
  const { offered } = recoveryOfferStore.getState();
  recoveryOfferStore.setState({ offered: [] });
  keeper?.adopt(offered);
  jobStore.getState().addJobs(offered);
}

/** Deletes the offered copies for good. */
export async function discardRecovered(): Promise<void> {
  const { offered } = recoveryOfferStore.getState();
  recoveryOfferStore.setState({ offered: [] });
  for (const job of offered) await storage?.remove(job.id).catch((error) => console.warn('recovery copy', error));
}
