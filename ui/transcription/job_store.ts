/**
 * The job list and its actions: adding files and opened projects, choosing, changing and removing
 * jobs, and starting and cancelling transcriptions.
 */
import type { MediaFile } from '../core/media_types';
import { currentSettings, needsConsent, type Settings } from '../core/settings';
import { createStore, type Store } from '../core/store';
import type { Transcript } from '../documents';
import { requestConsent, type ConsentAnswer } from './consent';
import { isBusy, jobFromMedia, type Job } from './job';
import { notifyDone } from './notify';
import { onlineJobsLimit } from './run_limits';
import { createRunner, type TranscribeFunction } from './runner';

export interface JobState {
  /** In the order of adding. */
  jobs: Job[];
  /** The job shown in the job view. */
  selected: string | null;
  addFiles(files: readonly MediaFile[]): void;
  addJobs(jobs: readonly Job[]): void;
  select(id: string | null): void;
  update(id: string, patch: Partial<Job>): void;
  remove(id: string): void;
  /** Queues the job, after the consent question when its engine needs one. */
  start(id: string): Promise<void>;
  startAll(): void;
  cancel(id: string): void;
  /** Replaces the transcript by the change's result and marks it unsaved; no transcript, no change. */
  editTranscript(id: string, change: (transcript: Transcript) => Transcript): void;
  /** Gives the job another media file (name, place, size and type); the transcript stays. */
  attachMedia(id: string, media: MediaFile): void;
}

export interface JobStoreDeps {
  settings(): Settings;
  needsConsent(engine: string): boolean;
  requestConsent(engine: string): Promise<ConsentAnswer>;
  transcribe: TranscribeFunction;
  notifyDone(name: string): void;
}

export function createJobStore(deps: JobStoreDeps): Store<JobState> {
  return createStore<JobState>((setState, getState) => {
    const find = (id: string) => getState().jobs.find((job) => job.id === id);

    const update = (id: string, patch: Partial<Job>) => {
      if (!find(id)) return;
      setState({ jobs: getState().jobs.map((job) => (job.id === id ? { ...job, ...patch } : job)) });
    };

    const runner = createRunner({
      jobs: () => getState().jobs,
      update,
      transcribe: deps.transcribe,
      notifyDone: deps.notifyDone,
      onlineJobs: () => onlineJobsLimit(deps.settings()),
    });

    async function start(id: string): Promise<void> {
      const job = find(id);
      // A job that is queued or running already is left to the runner.
      if (!job || isBusy(job.status)) return;
      if (deps.needsConsent(job.engine)) {
        const answer = await deps.requestConsent(job.engine);
        if (answer === 'cancel') return;
        // Only this job goes offline; the default engine stays as the user set it.
        if (answer === 'offline') update(id, { engine: 'whisper-local' });
        return start(id);
      }
      update(id, { status: 'queued', progress: 0, detail: undefined, position: undefined, error: undefined });
      void runner.runQueue();
    }

    function cancel(id: string): void {
      const token = runner.tokenOf(id);
      if (token) token.cancelled = true;
      const job = find(id);
      if (job?.status === 'queued') update(id, { status: job.transcript ? 'done' : 'ready', progress: 0 });
    }

    return {
      jobs: [],
      selected: null,

      addFiles(files) {
        if (files.length === 0) return;
        const settings = deps.settings();
        const added = files.map((file) => jobFromMedia(file, settings));
        setState({ jobs: [...getState().jobs, ...added], selected: added[0].id });
        if (settings.autoStart === true) for (const job of added) void start(job.id);
      },

      addJobs(jobs) {
        if (jobs.length === 0) return;
        setState({ jobs: [...getState().jobs, ...jobs], selected: jobs[0].id });
      },

      select(id) {
        setState({ selected: id });
      },

      update,

      remove(id) {
        cancel(id);
        const jobs = getState().jobs.filter((job) => job.id !== id);
        const selected = getState().selected === id ? (jobs[0]?.id ?? null) : getState().selected;
        setState({ jobs, selected });
      },

      start,

      startAll() {
        for (const job of getState().jobs) if (job.status === 'ready' || job.status === 'error') void start(job.id);
      },

      cancel,

      editTranscript(id, change) {
        const transcript = find(id)?.transcript;
        if (transcript) update(id, { transcript: change(transcript), dirty: true });
      },
      attachMedia(id, media) {
        update(id, { name: media.name, path: media.path, file: media.file, size: media.size, mime: media.mime, dirty: true });
      },
    };
  });
}

export const jobStore = createJobStore({
  settings: currentSettings,
  needsConsent,
  requestConsent,
  // The engines and the audio path load with the first job that runs, not with the window.
  transcribe: (job, progress, token, live) =>
    import('./transcribe_job').then(({ transcribeJob }) => transcribeJob(job, progress, token, live)),
  notifyDone,
});
