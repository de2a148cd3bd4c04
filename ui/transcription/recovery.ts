/**
 * Recovery copies of transcripts with unsaved changes. While a job's transcript is unsaved, a copy of
 * it is kept outside the page (the data folder on the desktop, local storage in a browser), written
 * once the edits pause for a couple of seconds, or every ten seconds while they go on, and removed once
 * the job is saved, removed or discarded. A crash or a killed process then loses at most those
 * seconds; the next start offers the copies back.
 */
import { bytesArgument, FILE_BYTES, invokeCommand, isDesktop } from '../core/host_bridge';
import type { Store } from '../core/store';
import { compactProjectPieces, encodeSegmentsWhile, joinBytes, parseProject } from '../documents/project';
import type { Transcript } from '../documents/transcript';
import type { Job } from './job';

/** A change reaches its copy once the edits have paused this long, or a little later when the page is busy. */
export const RECOVERY_DELAY_MS = 2000;
/**
 * While the edits go on, the copy is written at the latest this long after the first of them. A copy
 * of a long transcript keeps the page busy for 5 to 12 ms (joining and handing over its bytes), so
 * steady typing pays for it every ten seconds rather than every two.
 */
export const RECOVERY_MAX_WAIT_MS = 10_000;
/** How much longer a due copy waits for a moment without input or drawing before it is written anyway. */
const IDLE_WAIT_MS = 1000;
/** The longest a copy's preparation keeps the page busy in one idle moment: a keystroke may wait for it. */
const IDLE_SLICE_MS = 5;

/** Whether work may go on in this idle moment: while it lasts, and for one slice at most. */
function sliceOf(deadline: IdleDeadline): () => boolean {
  const stop = performance.now() + IDLE_SLICE_MS;
  return () => deadline.timeRemaining() > 0 && performance.now() < stop;
}

export interface RecoveryStorage {
  /** Keeps the copy, given in UTF-8. */
  write(id: string, bytes: Uint8Array): Promise<void>;
  remove(id: string): Promise<void>;
  /** Every copy as [job id, text]. */
  list(): Promise<[string, string][]>;
}

const FORMAT = 'Quillmere recovery';
const utf8 = new TextEncoder();

/**
 * The copy of a job in UTF-8: its project file, and the project file it belongs to. Made while the
 * user types, so it reuses the bytes of every segment the edits since the last copy left alone.
 */
export function recoveryBytes(job: Job): Uint8Array {
  const head = `{"recovery":${JSON.stringify(FORMAT)},"projectPath":${JSON.stringify(job.projectPath ?? null)},"project":`;
  return joinBytes([utf8.encode(head), ...compactProjectPieces(job), utf8.encode('}')]);
}

/** The job a copy holds, under its old id and still unsaved. Throws on a copy that is not one. */
export function jobFromRecovery(id: string, text: string): Job {
  const copy: unknown = JSON.parse(text);
  if (typeof copy !== 'object' || copy === null || (copy as { recovery?: unknown }).recovery !== FORMAT) {
    throw new Error('not a recovery copy');
  }
  const { projectPath, project } = copy as { projectPath: unknown; project: unknown };
  const job: Job = { ...parseProject(JSON.stringify(project)), id, dirty: true };
  if (typeof projectPath === 'string' && projectPath !== '') job.projectPath = projectPath;
  return job;
}

function needsCopy(job: Job): boolean {
  return Boolean(job.dirty && job.transcript);
}

/** The fields a copy is made of: when none of them changed, the copy on disk is still current. */
function sameCopy(a: Job, b: Job): boolean {
  return (
    a.transcript === b.transcript &&
    a.name === b.name &&
    a.path === b.path &&
    a.size === b.size &&
    a.mime === b.mime &&
    a.engine === b.engine &&
    a.language === b.language &&
    a.task === b.task &&
    a.projectPath === b.projectPath
  );
}

export interface RecoveryKeeper {
  /** Ids of the jobs whose copies exist or are about to be written. */
  ids(): string[];
  /** Marks restored copies as current, so that they are not written again unchanged. */
  adopt(jobs: readonly Job[]): void;
  /** Writes what is pending now instead of after the delay. */
  flush(): Promise<void>;
  stop(): void;
}

/**
 * Encodes the segments of the transcript on screen in idle moments, a few milliseconds at a time, before
 * anyone edits it: the first copy of a long transcript then does not keep the page busy while the user
 * types. Where the page has no idle callbacks, the first copy encodes them instead. Returns the cancel.
 */
function encodeAhead(transcript: Transcript): () => void {
  if (typeof requestIdleCallback !== 'function') return () => {};
  let handle = 0;
  const step = (deadline: IdleDeadline) => {
    if (!encodeSegmentsWhile(transcript.segments, sliceOf(deadline))) handle = requestIdleCallback(step);
  };
  handle = requestIdleCallback(step);
  return () => cancelIdleCallback(handle);
}

/** Runs `work` when the page is idle, at the latest after `timeout`; at once where there is no idle callback. */
function whenIdle(work: (deadline?: IdleDeadline) => void, timeout: number): () => void {
  if (typeof requestIdleCallback !== 'function') {
    work();
    return () => {};
  }
  const handle = requestIdleCallback(work, { timeout });
  return () => cancelIdleCallback(handle);
}

/**
 * Keeps the copies in step with the job list. Writes wait until the edits pause for `delayMs` (at most
 * `maxWaitMs` after the first unsaved one, so a steady stream of edits is still saved) and then for
 * an idle moment, so that a copy does not land between two keystrokes; removals go at once.
 * Storage operations run one after another, so a removal never overtakes the write before it.
 */
export function keepRecoveryCopies(
  store: Store<{ jobs: Job[]; selected?: string | null }>,
  storage: RecoveryStorage,
  delayMs: number = RECOVERY_DELAY_MS,
  maxWaitMs: number = RECOVERY_MAX_WAIT_MS,
): RecoveryKeeper {
  const written = new Map<string, Job>();
  /** The jobs whose copies are due, each as last seen: a change to it starts the pause again. */
  const pending = new Map<string, Job>();
  let timer: ReturnType<typeof setTimeout> | undefined;
  let cancelIdle: (() => void) | undefined;
  /** The write is due and waits for an idle moment: later edits join it. */
  let waitingForIdle = false;
  /** When the first edit not yet in a copy was seen. */
  let firstEditAt: number | undefined;
  let queue: Promise<void> = Promise.resolve();
  let shownTranscript: Transcript | undefined;
  let cancelEncodeAhead = () => {};

  const enqueue = (operation: () => Promise<void>) => {
    queue = queue.then(operation).catch((error) => console.warn('recovery copy', error));
    return queue;
  };

  const cancelScheduled = () => {
    if (timer !== undefined) clearTimeout(timer);
    cancelIdle?.();
    timer = undefined;
    cancelIdle = undefined;
    waitingForIdle = false;
  };

  /**
   * Encodes what the pending copies still need, a few milliseconds at a time; true once all is. The
   * first copy of a long transcript (or one after a replace-all) encodes every segment.
   */
  const encodedWithin = (deadline: IdleDeadline, jobs: readonly Job[]) => {
    const goOn = sliceOf(deadline);
    return [...pending.keys()].every((id) => {
      const transcript = jobs.find((candidate) => candidate.id === id)?.transcript;
      return !transcript || encodeSegmentsWhile(transcript.segments, goOn);
    });
  };

  /** Writes the pending copies; in an idle moment, only once they are encoded (until the wait runs out). */
  const writePending = (deadline?: IdleDeadline) => {
    cancelScheduled();
    const jobs = store.getState().jobs;
    if (deadline && !deadline.didTimeout && !encodedWithin(deadline, jobs)) {
      waitingForIdle = true;
      cancelIdle = whenIdle(writePending, IDLE_WAIT_MS);
      return queue;
    }
    for (const id of pending.keys()) {
      const job = jobs.find((candidate) => candidate.id === id);
      if (!job || !needsCopy(job)) continue;
      written.set(id, job);
      const bytes = recoveryBytes(job);
      void enqueue(() => storage.write(id, bytes));
    }
    pending.clear();
    firstEditAt = undefined;
    return queue;
  };

  /** (Re)starts the pause before the write; once the write waits for an idle moment, later edits join it. */
  const scheduleWrite = () => {
    if (waitingForIdle) return;
    const now = Date.now();
    firstEditAt ??= now;
    if (timer !== undefined) clearTimeout(timer);
    timer = setTimeout(
      () => {
        timer = undefined;
        waitingForIdle = true;
        cancelIdle = whenIdle(writePending, IDLE_WAIT_MS);
      },
      Math.max(0, Math.min(delayMs, firstEditAt + maxWaitMs - now)),
    );
  };

  const discard = (id: string) => {
    pending.delete(id);
    if (written.delete(id)) void enqueue(() => storage.remove(id));
  };

  const observe = (jobs: readonly Job[]) => {
    const present = new Set<string>();
    for (const job of jobs) {
      present.add(job.id);
      if (!needsCopy(job)) {
        discard(job.id);
        continue;
      }
      const copy = written.get(job.id);
      if (copy && sameCopy(copy, job)) continue;
      const seen = pending.get(job.id);
      pending.set(job.id, job);
      if (!seen || !sameCopy(seen, job)) scheduleWrite();
    }
    for (const id of [...written.keys(), ...pending.keys()]) if (!present.has(id)) discard(id);
  };

  const followShown = ({ jobs, selected }: { jobs: Job[]; selected?: string | null }) => {
    const transcript = jobs.find((job) => job.id === selected)?.transcript;
    if (transcript === shownTranscript) return;
    shownTranscript = transcript;
    cancelEncodeAhead();
    cancelEncodeAhead = transcript ? encodeAhead(transcript) : () => {};
  };

  observe(store.getState().jobs);
  followShown(store.getState());
  const unsubscribe = store.subscribe((state, previous) => {
    if (state.jobs !== previous.jobs) observe(state.jobs);
    followShown(state);
  });

  return {
    ids: () => [...new Set([...written.keys(), ...pending.keys()])],
    adopt(jobs) {
      for (const job of jobs) {
        written.set(job.id, job);
        pending.delete(job.id);
      }
    },
    flush: () => writePending(),
    stop() {
      unsubscribe();
      cancelScheduled();
      cancelEncodeAhead();
    },
  };
}

const BROWSER_PREFIX = 'qmr-recovery:';

/** The data folder's "recovery" folder through the host, or local storage in a browser. */
export function pageRecoveryStorage(): RecoveryStorage {
  if (isDesktop()) {
    return {
      // As bytes sent ahead: a long transcript escaped into the call's JSON would hold up the page.
      write: async (id, bytes) => {
        await invokeCommand('recovery_write', { id, ...(await bytesArgument(bytes, FILE_BYTES)) });
      },
      remove: (id) => invokeCommand('recovery_remove', { id }).then(() => undefined),
      list: () => invokeCommand<[string, string][]>('recovery_list'),
    };
  }
  return {
    async write(id, bytes) {
      localStorage.setItem(BROWSER_PREFIX + id, new TextDecoder().decode(bytes));
    },
    async remove(id) {
      localStorage.removeItem(BROWSER_PREFIX + id);
    },
    async list() {
      const copies: [string, string][] = [];
      for (let index = 0; index < localStorage.length; index += 1) {
        const key = localStorage.key(index);
        if (key?.startsWith(BROWSER_PREFIX)) copies.push([key.slice(BROWSER_PREFIX.length), localStorage.getItem(key) ?? '']);
      }
      return copies.sort(([a], [b]) => (a < b ? -1 : a > b ? 1 : 0));
    },
  };
}
