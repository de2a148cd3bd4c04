import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { createStore } from '../core/store';
import { projectJson } from '../documents/project';
import { fixtureTranscript } from '../documents/test_fixture';
import type { Job } from './job';
import { jobFromRecovery, keepRecoveryCopies, recoveryBytes, type RecoveryStorage } from './recovery';

const DELAY = 2000;
const MAX_WAIT = 10_000;

const recoveryText = (job: Job) => new TextDecoder().decode(recoveryBytes(job));

function job(id: string, patch: Partial<Job> = {}): Job {
  return {
    id,
    name: `${id}.mp3`,
    path: `/audio/${id}.mp3`,
    size: 10,
    mime: 'audio/mpeg',
    status: 'done',
    progress: 100,
    engine: 'groq',
    language: 'auto',
    transcript: fixtureTranscript(),
    dirty: true,
    ...patch,
  };
}

/** A job whose transcript has five segments. */
function long(id: string, patch: Partial<Job> = {}): Job {
  const transcript = fixtureTranscript();
  const segments = Array.from({ length: 5 }, (_, index) => ({ ...transcript.segments[0], id: `${id}${index}`, text: `line ${index}` }));
  return job(id, { transcript: { ...transcript, segments }, ...patch });
}

/** An idle moment with room for two segments. */
function moment(didTimeout = false): IdleDeadline {
  let room = 2;
  return { didTimeout, timeRemaining: () => (room-- > 0 ? 1 : 0) };
}

/** Idle callbacks the test runs by hand, in the order asked for; a cancelled one does nothing. */
function stubIdleCallbacks(): ((deadline: IdleDeadline) => void)[] {
  const idle: ((deadline: IdleDeadline) => void)[] = [];
  vi.stubGlobal('requestIdleCallback', (work: (deadline: IdleDeadline) => void) => idle.push(work));
  vi.stubGlobal('cancelIdleCallback', (handle: number) => {
    idle[handle - 1] = () => {};
  });
  return idle;
}

/** Storage that records every operation and keeps the copies in a map. */
function memoryStorage() {
  const copies = new Map<string, string>();
  const log: string[] = [];
  const storage: RecoveryStorage = {
    async write(id, bytes) {
      log.push(`write ${id}`);
      copies.set(id, new TextDecoder().decode(bytes));
    },
    async remove(id) {
      log.push(`remove ${id}`);
      copies.delete(id);
    },
    async list() {
      return [...copies];
    },
  };
  return { storage, copies, log };
}

describe('recovery copies', () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  it('give back the job as it was: same id, still unsaved, with its project file and transcript', () => {
    const original = job('a', { projectPath: '/work/a.qmr' });
    const restored = jobFromRecovery('a', recoveryText(original));
    expect(restored).toMatchObject({ id: 'a', dirty: true, status: 'done', projectPath: '/work/a.qmr', name: 'a.mp3' });
    expect(restored.transcript).toEqual(original.transcript);
    expect(jobFromRecovery('b', recoveryText(job('b'))).projectPath).toBeUndefined();
    // Copies left by earlier versions hold the indented project file.
    const indented = `{"recovery":"Quillmere recovery","projectPath":null,"project":${projectJson(original)}}`;
    expect(jobFromRecovery('a', indented).transcript).toEqual(original.transcript);
    expect(() => jobFromRecovery('c', '{"app":"Quillmere"}')).toThrow();
    expect(() => jobFromRecovery('c', 'not json')).toThrow();
  });

  it('are written once the edits pause, at the latest the longest wait after the first, and only for unsaved transcripts', async () => {
    const store = createStore<{ jobs: Job[] }>(() => ({ jobs: [job('a'), job('clean', { dirty: false }), job('new', { transcript: undefined })] }));
    const { storage, copies, log } = memoryStorage();
    const keeper = keepRecoveryCopies(store, storage, DELAY, MAX_WAIT);
    const edit = (language: string) =>
      store.setState({ jobs: [{ ...store.getState().jobs[0], transcript: { ...fixtureTranscript(), language } }, ...store.getState().jobs.slice(1)] });
    const writtenLanguage = () => jobFromRecovery('a', copies.get('a')!).transcript?.language;

    // Each edit within the pause starts it again, until the longest wait since the first one is over.
    for (let second = 1; second <= 5; second++) {
      await vi.advanceTimersByTimeAsync(DELAY / 2);
      edit(`e${second}`);
    }
    expect(log).toEqual([]);
    await vi.advanceTimersByTimeAsync(MAX_WAIT - (5 * DELAY) / 2);
    expect(log).toEqual(['write a']);
    expect(writtenLanguage()).toBe('e5');

    // Progress of an unchanged transcript neither writes again nor holds a pending write back.
    edit('it');
    await vi.advanceTimersByTimeAsync(DELAY / 2);
    store.setState({ jobs: store.getState().jobs.map((j) => ({ ...j, progress: 50 })) });
    await vi.advanceTimersByTimeAsync(DELAY / 2);
    expect(log).toEqual(['write a', 'write a']);
    expect(writtenLanguage()).toBe('it');
    await vi.advanceTimersByTimeAsync(DELAY * 2);
    expect(log).toEqual(['write a', 'write a']);
    expect(keeper.ids()).toEqual(['a']);
    keeper.stop();
  });

  it('are removed at once when the job is saved or removed, and never rewritten after removal', async () => {
    const store = createStore<{ jobs: Job[] }>(() => ({ jobs: [job('a'), job('b')] }));
    const { storage, copies, log } = memoryStorage();
    const keeper = keepRecoveryCopies(store, storage, DELAY);
    await keeper.flush();
    expect([...copies.keys()]).toEqual(['a', 'b']);

    store.setState({ jobs: [{ ...store.getState().jobs[0], dirty: false }, store.getState().jobs[1]] });
    store.setState({ jobs: [store.getState().jobs[0]] });
    await vi.advanceTimersByTimeAsync(0);
    expect(copies.size).toBe(0);

    // An edit followed at once by a save: the pending write is dropped.
    store.setState({ jobs: [{ ...store.getState().jobs[0], dirty: true, transcript: fixtureTranscript() }] });
    store.setState({ jobs: [{ ...store.getState().jobs[0], dirty: false }] });
    await vi.advanceTimersByTimeAsync(DELAY * 2);
    expect(copies.size).toBe(0);
    expect(log).toEqual(['write a', 'write b', 'remove a', 'remove b']);
    keeper.stop();
  });

  it('leave alone the copies of jobs they never saw, and do not rewrite adopted ones', async () => {
    const { storage, copies, log } = memoryStorage();
    copies.set('earlier', recoveryText(job('earlier')));
    const restored = jobFromRecovery('earlier', copies.get('earlier')!);
    const store = createStore<{ jobs: Job[] }>(() => ({ jobs: [] }));
    const keeper = keepRecoveryCopies(store, storage, DELAY);
    keeper.adopt([restored]);
    store.setState({ jobs: [restored] });
    store.setState({ jobs: [] });
    store.setState({ jobs: [job('other', { dirty: false })] });
    await vi.advanceTimersByTimeAsync(DELAY * 2);
    expect(log).toEqual(['remove earlier']);
    keeper.stop();
  });

  it('wait for an idle moment once due, at most a second more, and a flush does not wait', async () => {
    const idle: (() => void)[] = [];
    vi.stubGlobal('requestIdleCallback', (work: () => void, options: { timeout: number }) => {
      expect(options.timeout).toBeLessThanOrEqual(1000);
      return idle.push(work);
    });
    vi.stubGlobal('cancelIdleCallback', (handle: number) => {
      idle[handle - 1] = () => {};
    });
    try {
      const store = createStore<{ jobs: Job[] }>(() => ({ jobs: [job('a')] }));
      const { storage, log } = memoryStorage();
      const keeper = keepRecoveryCopies(store, storage, DELAY);
      await vi.advanceTimersByTimeAsync(DELAY * 2);
      expect(log).toEqual([]);
      expect(idle).toHaveLength(1);
      idle[0]();
      await vi.advanceTimersByTimeAsync(0);
      expect(log).toEqual(['write a']);

      store.setState({ jobs: [job('a', { name: 'renamed.mp3' })] });
      await vi.advanceTimersByTimeAsync(DELAY);
      expect(idle).toHaveLength(2);
      await keeper.flush();
      idle[1]();
      expect(log).toEqual(['write a', 'write a']);
      keeper.stop();
    } finally {
      vi.unstubAllGlobals();
    }
  });

  it('prepare a long copy over several idle moments and then write it whole; a copy kept waiting too long goes at once', async () => {
    const idle = stubIdleCallbacks();
    try {
      const first = long('a');
      const store = createStore<{ jobs: Job[] }>(() => ({ jobs: [first] }));
      const { storage, log, copies } = memoryStorage();
      const keeper = keepRecoveryCopies(store, storage, DELAY);
      await vi.advanceTimersByTimeAsync(DELAY);
      idle[0](moment());
      idle[1](moment());
      await vi.advanceTimersByTimeAsync(0);
      expect(log).toEqual([]);
      idle[2](moment());
      await vi.advanceTimersByTimeAsync(0);
      expect(log).toEqual(['write a']);
      expect(copies.get('a')).toBe(recoveryText(first));

      store.setState({ jobs: [long('b')] });
      await vi.advanceTimersByTimeAsync(DELAY);
      idle[3](moment(true));
      await vi.advanceTimersByTimeAsync(0);
      expect(log).toEqual(['write a', 'remove a', 'write b']);
      keeper.stop();
    } finally {
      vi.unstubAllGlobals();
    }
  });

  it('encode the transcript on screen in idle moments before its first edit, so that its first copy is written in one', async () => {
    const idle = stubIdleCallbacks();
    try {
      const saved = long('a', { dirty: false });
      const store = createStore<{ jobs: Job[]; selected: string | null }>(() => ({ jobs: [saved, long('b', { dirty: false })], selected: null }));
      const { storage, log } = memoryStorage();
      const keeper = keepRecoveryCopies(store, storage, DELAY);
      expect(idle).toHaveLength(0);
      store.setState({ selected: 'a' });
      for (let step = 0; step < 3; step++) idle[step](moment());
      // Five segments, two per moment: done after three, with nothing more asked for.
      expect(idle).toHaveLength(3);

      store.setState({ jobs: [{ ...saved, dirty: true }, store.getState().jobs[1]] });
      await vi.advanceTimersByTimeAsync(DELAY);
      idle[3](moment());
      await vi.advanceTimersByTimeAsync(0);
      expect(log).toEqual(['write a']);

      // Showing another transcript stops the encoding of the one before.
      store.setState({ selected: 'b' });
      store.setState({ selected: null });
      expect(idle).toHaveLength(5);
      idle[4](moment());
      expect(idle).toHaveLength(5);
      keeper.stop();
    } finally {
      vi.unstubAllGlobals();
    }
  });
});
