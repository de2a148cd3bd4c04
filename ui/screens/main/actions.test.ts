// @vitest-environment jsdom
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { translate } from '../../core/i18n';
import { installFakeHost, type FakeHost } from '../../core/test_host';
import { toastStore } from '../../core/toasts';
import { projectJson } from '../../documents/project';
import { fixtureTranscript } from '../../documents/test_fixture';
import type { Job } from '../../transcription/job';
import { jobStore } from '../../transcription/job_store';
import { loadEnglish } from '../../core/testing/english';
import { openPaths, removeJob } from './actions';
import { jobSubLine } from './JobItem';

beforeAll(loadEnglish);
beforeEach(() => {
  jobStore.setState({ jobs: [], selected: null });
  toastStore.setState({ toasts: [] });
});

const project = projectJson({ name: 'talk.mp3', size: 5, mime: 'audio/mpeg', engine: 'groq', language: 'en', transcript: fixtureTranscript() });

describe('opening dropped paths', () => {
  let host: FakeHost;
  afterEach(() => host.remove());

  it('adds the media in one batch, then each project on its own; a broken project gives one error toast', async () => {
    const files: Record<string, string> = { '/p/good.QMR': project, '/p/broken.qmr': '{"app":' };
    host = installFakeHost({
      commands: {
        file_size: () => 1234,
        read_text_file: ({ path }) => files[path as string] ?? Promise.reject('No such file or directory (os error 2)'),
      },
    });
    const batches: number[] = [];
    const unsubscribe = jobStore.subscribe((state, previous) => batches.push(state.jobs.length - previous.jobs.length));

    await openPaths(['/a/one.mp3', '/p/broken.qmr', '/a/two.wav', '/p/good.QMR']);
    unsubscribe();

    const { jobs, selected } = jobStore.getState();
    expect(jobs.map((job) => [job.name, job.status, job.projectPath])).toEqual([
      ['one.mp3', 'ready', undefined],
      ['two.wav', 'ready', undefined],
      ['talk.mp3', 'done', '/p/good.QMR'],
    ]);
    expect(batches).toEqual([2, 1]);
    expect(selected).toBe(jobs[2].id);
    const toasts = toastStore.getState().toasts;
    expect(toasts).toHaveLength(1);
    expect(toasts[0].kind).toBe('err');
    expect(toasts[0].text).toMatch(/^Could not open the transcript: .+/);
  });
});

describe('removing a job', () => {
  const dirty: Job = {
    id: 'j1', name: 'talk.mp3', size: 1, mime: 'audio/mpeg', status: 'done', progress: 100,
    engine: 'groq', language: 'en', transcript: fixtureTranscript(), dirty: true,
  };

  it('asks first when the transcript is unsaved and keeps the job when the user declines', async () => {
    jobStore.setState({ jobs: [dirty, { ...dirty, id: 'j2', dirty: false }], selected: 'j1' });
    const confirm = vi.spyOn(window, 'confirm').mockReturnValueOnce(false).mockReturnValueOnce(true);

    expect(await removeJob('j1')).toBe(false);
    expect(jobStore.getState().jobs).toHaveLength(2);
    expect(confirm).toHaveBeenCalledWith('“talk.mp3” has unsaved changes. Remove it anyway?');

    expect(await removeJob('j1')).toBe(true);
    expect(jobStore.getState()).toMatchObject({ jobs: [{ id: 'j2' }], selected: 'j2' });

    // A saved job goes without a question.
    expect(await removeJob('j2')).toBe(true);
    expect(confirm).toHaveBeenCalledTimes(2);
    expect(jobStore.getState()).toMatchObject({ jobs: [], selected: null });
    confirm.mockRestore();
  });
});

describe('the sub line of a job', () => {
  const base = { id: 'j', name: 'a.mp3', size: 1536, mime: 'audio/mpeg', engine: 'groq', language: 'en' } as const;
  it.each([
    ['transcribing', 42.6, 'Transcribing 43%'],
    ['queued', 0, 'Queued'],
    ['decoding', 0.4, 'Reading audio'],
    ['error', 0, 'Error'],
    ['done', 100, 'Transcribed'],
    ['ready', 0, '1.5 KB'],
  ] as const)('%s at %s %% reads %j', (status, progress, text) => {
    expect(jobSubLine({ ...base, status, progress }, translate)).toBe(text);
  });

  it('is empty for a file whose size is unknown', () => {
    expect(jobSubLine({ ...base, size: 0, status: 'ready', progress: 0 }, translate)).toBe('');
  });
});
