import { beforeAll, describe, expect, it } from 'vitest';
import type { MediaFile } from '../core/media_types';
import { defaultSettings, settingsStore, type Settings } from '../core/settings';
import type { Transcript } from '../documents';
import { createConsentGate } from './consent';
import type { Job } from './job';
import { createJobStore } from './job_store';
import type { CancelToken, ProgressCallback } from './run_control';
import { throwIfCancelled } from './run_control';
import type { TranscribeFunction } from './runner';
import { loadEnglish } from '../core/testing/english';
import { transcribeJob } from './transcribe_job';

beforeAll(loadEnglish);

interface Run {
  job: Job;
  progress: ProgressCallback;
  token: CancelToken;
  finish(transcript: Transcript): void;
  fail(error: unknown): void;
}

const transcriptNamed = (engine: string): Transcript => ({
  segments: [{ id: 's1', start: 0, end: 1, text: 'hello' }],
  duration: 1,
  engine,
  language: 'en',
  speakers: {},
  createdAt: '2026-01-01T00:00:00.000Z',
});

const media = (name: string): MediaFile => ({ name, path: `/audio/${name}`, size: 100, mime: 'audio/mpeg' });
const settle = () => new Promise((resolve) => setTimeout(resolve, 0));

function setup(patch: Partial<Settings> = {}, transcribe?: TranscribeFunction) {
  const settings: Settings = { ...defaultSettings, consent: {}, ...patch };
  // The real engine path reads the settings of the moment from the settings store.
  settingsStore.setState({ s: settings });
  const runs: Run[] = [];
  const notified: string[] = [];
  const needsConsent = (engine: string) => ['groq', 'assemblyai', 'deepgram', 'openai'].includes(engine) && !settings.consent[engine];
  const gate = createConsentGate({
    needsConsent,
    accept: (engine) => (settings.consent = { ...settings.consent, [engine]: new Date().toISOString() }),
  });
  const store = createJobStore({
    settings: () => settings,
    needsConsent,
    requestConsent: gate.requestConsent,
    transcribe:
      transcribe ??
      ((job, progress, token) =>
        new Promise<Transcript>((finish, fail) => runs.push({ job, progress, token, finish, fail }))),
    notifyDone: (name) => notified.push(name),
  });
  const state = () => store.getState();
  const job = (name: string) => state().jobs.find((entry) => entry.name === name)!;
  const question = () => gate.store.getState().pending;
  return { settings, store, state, job, runs, notified, question };
}

describe('adding jobs', () => {
  it('gives new jobs the default engine and language of the moment and selects the first', () => {
    const { settings, state } = setup({ engine: 'deepgram', audioLang: 'de' });
    state().addFiles([media('a.mp3'), media('b.mp3')]);
    settings.engine = 'groq';
    state().addFiles([media('c.mp3')]);
    expect(state().jobs.map((job) => [job.name, job.engine, job.language, job.status, job.progress])).toEqual([
      ['a.mp3', 'deepgram', 'de', 'ready', 0],
      ['b.mp3', 'deepgram', 'de', 'ready', 0],
      ['c.mp3', 'groq', 'de', 'ready', 0],
    ]);
    expect(state().selected).toBe(state().jobs[2].id);
    state().addFiles([]);
    expect(state().jobs).toHaveLength(3);
  });

  it('with autoStart queues every added file and runs them one after another in list order', async () => {
    const { state, job, runs, notified } = setup({ autoStart: true });
    state().addFiles([media('a.mp3'), media('b.mp3'), media('c.mp3')]);
    expect(['a.mp3', 'b.mp3', 'c.mp3'].map((name) => job(name).status)).toEqual(['queued', 'queued', 'queued']);
    for (const name of ['a.mp3', 'b.mp3', 'c.mp3']) {
      await settle();
      expect(runs.map((run) => run.job.name).at(-1)).toBe(name);
      expect(runs).toHaveLength(notified.length + 1);
      runs.at(-1)!.finish(transcriptNamed(name));
    }
    await settle();
    expect(state().jobs.map((entry) => [entry.status, entry.progress, entry.dirty, entry.transcript?.engine])).toEqual([
      ['done', 100, true, 'a.mp3'],
      ['done', 100, true, 'b.mp3'],
      ['done', 100, true, 'c.mp3'],
    ]);
    expect(notified).toEqual(['a.mp3', 'b.mp3', 'c.mp3']);
  });

  it('removing the selected job selects the first remaining one', () => {
    const { state } = setup();
    state().addFiles([media('a.mp3'), media('b.mp3')]);
    state().select(state().jobs[1].id);
    state().remove(state().jobs[1].id);
    expect(state().selected).toBe(state().jobs[0].id);
    state().remove(state().jobs[0].id);
    expect(state().selected).toBeNull();
  });
});

describe('progress and results', () => {
  it('applies each report whole, clears the detail when none is given, and ignores reports after a cancel', async () => {
    const { state, job, runs } = setup();
    state().addFiles([media('a.mp3')]);
    void state().start(job('a.mp3').id);
    await settle();
    runs[0].progress('transcribing', 40, 'part 1 of 2');
    expect([job('a.mp3').status, job('a.mp3').progress, job('a.mp3').detail]).toEqual(['transcribing', 40, 'part 1 of 2']);
    runs[0].progress('transcribing', 50);
    expect(job('a.mp3').detail).toBeUndefined();
    state().cancel(job('a.mp3').id);
    expect(runs[0].token.cancelled).toBe(true);
    runs[0].progress('transcribing', 90, 'late');
    expect([job('a.mp3').status, job('a.mp3').progress]).toEqual(['transcribing', 50]);
    runs[0].fail(new Error('cancelled'));
    await settle();
    expect([job('a.mp3').status, job('a.mp3').progress]).toEqual(['ready', 0]);
  });

  it('a failed run shows the error, keeps the earlier transcript and lets the next job run', async () => {
    const { state, job, runs } = setup();
    const old = transcriptNamed('old');
    state().addFiles([media('a.mp3'), media('b.mp3')]);
    state().update(job('a.mp3').id, { status: 'done', transcript: old, dirty: false });
    void state().start(job('a.mp3').id);
    void state().start(job('b.mp3').id);
    await settle();
    runs[0].progress('uploading', 30, 'part 1 of 1');
    runs[0].fail(new Error('HTTP 500: boom'));
    await settle();
    expect(job('a.mp3')).toMatchObject({ status: 'error', error: 'HTTP 500: boom', progress: 30, transcript: old, dirty: false });
    expect(job('a.mp3').detail).toBeUndefined();
    expect(runs.map((run) => run.job.name)).toEqual(['a.mp3', 'b.mp3']);
    runs[1].fail('a plain text failure');
    await settle();
    expect(job('b.mp3')).toMatchObject({ status: 'error', error: 'a plain text failure' });
  });

  it('starting again clears the old error and detail but keeps the transcript until a new one arrives', async () => {
    const { state, job, runs } = setup();
    state().addFiles([media('a.mp3')]);
    const old = transcriptNamed('old');
    state().update(job('a.mp3').id, { status: 'error', error: 'x', detail: 'y', transcript: old });
    void state().start(job('a.mp3').id);
    expect(job('a.mp3')).toMatchObject({ status: 'queued', progress: 0, error: undefined, detail: undefined, transcript: old });
    await settle();
    runs[0].finish(transcriptNamed('new'));
    await settle();
    expect(job('a.mp3').transcript?.engine).toBe('new');
  });

  it('startAll starts ready and failed jobs and leaves finished ones alone', async () => {
    const { state, job, runs } = setup();
    state().addFiles([media('a.mp3'), media('b.mp3'), media('c.mp3')]);
    state().update(job('b.mp3').id, { status: 'done', transcript: transcriptNamed('b') });
    state().update(job('c.mp3').id, { status: 'error', error: 'earlier' });
    state().startAll();
    expect(state().jobs.map((entry) => entry.status)).toEqual(['queued', 'done', 'queued']);
    await settle();
    runs[0].finish(transcriptNamed('a'));
    await settle();
    expect(runs.map((run) => run.job.name)).toEqual(['a.mp3', 'c.mp3']);
  });

  it('editTranscript replaces the transcript and marks it unsaved, and leaves a job without one alone', () => {
    const { state, job } = setup();
    state().addFiles([media('a.mp3'), media('b.mp3')]);
    state().update(job('a.mp3').id, { status: 'done', transcript: transcriptNamed('a'), dirty: false });
    state().editTranscript(job('a.mp3').id, (transcript) => ({ ...transcript, language: 'it' }));
    state().editTranscript(job('b.mp3').id, (transcript) => ({ ...transcript, language: 'it' }));
    expect(job('a.mp3')).toMatchObject({ dirty: true, transcript: { language: 'it' } });
    expect(job('b.mp3').transcript).toBeUndefined();
    expect(job('b.mp3').dirty).toBeUndefined();
  });
});

describe('cancelling', () => {
  it('takes a queued job out of the queue at once: ready without a transcript, done with one', async () => {
    const { state, job, runs } = setup();
    state().addFiles([media('a.mp3'), media('b.mp3'), media('c.mp3')]);
    state().update(job('c.mp3').id, { status: 'done', transcript: transcriptNamed('c') });
    state().startAll();
    void state().start(job('c.mp3').id);
    await settle();
    state().cancel(job('b.mp3').id);
    state().cancel(job('c.mp3').id);
    expect([job('b.mp3').status, job('c.mp3').status]).toEqual(['ready', 'done']);
    runs[0].finish(transcriptNamed('a'));
    await settle();
    expect(runs).toHaveLength(1);
  });

  it('a running job stops at its next check point and keeps nothing of what it did', async () => {
    let release!: () => void;
    const { state, job } = setup({}, async (_job, progress, token) => {
      for (let piece = 1; ; piece++) {
        throwIfCancelled(token);
        progress('transcribing', piece * 10, `part ${piece} of 5`);
        await new Promise<void>((resolve) => (release = resolve));
      }
    });
    state().addFiles([media('a.mp3')]);
    const old = transcriptNamed('old');
    state().update(job('a.mp3').id, { status: 'done', transcript: old });
    void state().start(job('a.mp3').id);
    await settle();
    release();
    await settle();
    release();
    await settle();
    expect(job('a.mp3').detail).toBe('part 3 of 5');
    state().cancel(job('a.mp3').id);
    expect(job('a.mp3').status).toBe('transcribing');
    release();
    await settle();
    expect(job('a.mp3')).toMatchObject({ status: 'done', progress: 0, transcript: old });
    expect(job('a.mp3').detail).toBeUndefined();
  });

  it('an engine that finishes before reaching a check point delivers its result', async () => {
    const { state, job, runs } = setup();
    state().addFiles([media('a.mp3')]);
    void state().start(job('a.mp3').id);
    await settle();
    state().cancel(job('a.mp3').id);
    runs[0].finish(transcriptNamed('late'));
    await settle();
    expect(job('a.mp3')).toMatchObject({ status: 'done', progress: 100, transcript: { engine: 'late' } });
  });

  it('a job removed while it runs disappears, and the queue goes on', async () => {
    const { state, job, runs } = setup();
    state().addFiles([media('a.mp3'), media('b.mp3')]);
    state().startAll();
    await settle();
    state().remove(job('a.mp3').id);
    expect(runs[0].token.cancelled).toBe(true);
    runs[0].finish(transcriptNamed('a'));
    await settle();
    expect(state().jobs.map((entry) => entry.name)).toEqual(['b.mp3']);
    expect(runs[1].job.name).toBe('b.mp3');
  });
});

describe('online jobs side by side', () => {
  const running = (runs: Run[], finished: Set<Run>) => runs.filter((run) => !finished.has(run)).map((run) => run.job.name);

  it('runs online jobs up to the limit in list order, and offline jobs one at a time beside them', async () => {
    const { state, job, runs } = setup({ onlineJobs: 2, consent: { groq: 'yes' } });
    state().addFiles(['a', 'b', 'c', 'd', 'e', 'f', 'g'].map((name) => media(`${name}.mp3`)));
    for (const name of ['a', 'b', 'd', 'f', 'g']) state().update(job(`${name}.mp3`).id, { engine: 'server' });
    state().startAll();
    await settle();
    const finished = new Set<Run>();
    const finish = async (name: string) => {
      const run = runs.find((entry) => entry.job.name === `${name}.mp3` && !finished.has(entry))!;
      finished.add(run);
      run.finish(transcriptNamed(name));
      await settle();
    };
    expect(running(runs, finished)).toEqual(['a.mp3', 'b.mp3', 'c.mp3']);
    await finish('b');
    expect(running(runs, finished)).toEqual(['a.mp3', 'c.mp3', 'd.mp3']);
    await finish('c');
    expect(running(runs, finished)).toEqual(['a.mp3', 'd.mp3', 'e.mp3']);
    await finish('a');
    await finish('d');
    expect(running(runs, finished)).toEqual(['e.mp3', 'f.mp3', 'g.mp3']);
    for (const name of ['e', 'f', 'g']) await finish(name);
    expect(state().jobs.every((entry) => entry.status === 'done')).toBe(true);
  });

  it.each([
    [1, ['a.mp3']],
    [8, ['a.mp3', 'b.mp3', 'c.mp3']],
  ])('reads the limit %i when jobs start', async (onlineJobs, first) => {
    const { state, job, runs } = setup({ onlineJobs, engine: 'server' });
    state().addFiles(['a', 'b', 'c'].map((name) => media(`${name}.mp3`)));
    expect(job('a.mp3').engine).toBe('server');
    state().startAll();
    await settle();
    expect(runs.map((run) => run.job.name)).toEqual(first);
  });

  it('cancelling one of the running jobs lets the next queued one start', async () => {
    const { state, job, runs } = setup({ onlineJobs: 2, engine: 'server' });
    state().addFiles(['a', 'b', 'c'].map((name) => media(`${name}.mp3`)));
    state().startAll();
    await settle();
    state().cancel(job('a.mp3').id);
    expect(runs[0].token.cancelled).toBe(true);
    runs[0].fail(new Error('cancelled'));
    await settle();
    expect(job('a.mp3').status).toBe('ready');
    expect(runs.map((run) => run.job.name)).toEqual(['a.mp3', 'b.mp3', 'c.mp3']);
  });
});

describe('consent before uploading', () => {
  it('two jobs on one engine share one question; "accept" queues both', async () => {
    const { state, job, question, settings } = setup();
    state().addFiles([media('a.mp3'), media('b.mp3')]);
    state().update(job('a.mp3').id, { engine: 'groq' });
    state().update(job('b.mp3').id, { engine: 'groq' });
    state().startAll();
    await settle();
    expect(question()?.engine).toBe('groq');
    expect(state().jobs.map((entry) => entry.status)).toEqual(['ready', 'ready']);
    question()!.resolve('accept');
    await settle();
    expect(settings.consent.groq).toMatch(/Z$/);
    expect(question()).toBeNull();
    expect(job('b.mp3').status).toBe('queued');
  });

  it('asks about Groq, then Deepgram, and leaves no job unstarted after "accept"', async () => {
    const { state, job, question, runs } = setup();
    state().addFiles([media('g1.mp3'), media('d.mp3'), media('g2.mp3')]);
    state().update(job('g1.mp3').id, { engine: 'groq' });
    state().update(job('d.mp3').id, { engine: 'deepgram' });
    state().update(job('g2.mp3').id, { engine: 'groq' });
    state().startAll();
    await settle();
    expect(question()?.engine).toBe('groq');
    question()!.resolve('accept');
    await settle();
    expect(question()?.engine).toBe('deepgram');
    question()!.resolve('accept');
    await settle();
    for (const run of runs) run.finish(transcriptNamed(run.job.name));
    await settle();
    for (const run of runs) run.finish(transcriptNamed(run.job.name));
    await settle();
    // Both Groq jobs start with the Groq answer, side by side; the Deepgram job after its own answer.
    expect(runs.map((run) => run.job.name)).toEqual(['g1.mp3', 'g2.mp3', 'd.mp3']);
    expect(state().jobs.map((entry) => entry.status)).toEqual(['done', 'done', 'done']);
  });

  it('a Deepgram question waits until the open Groq question is answered', async () => {
    const { state, job, question } = setup();
    state().addFiles([media('g.mp3'), media('d.mp3')]);
    state().update(job('g.mp3').id, { engine: 'groq' });
    state().update(job('d.mp3').id, { engine: 'deepgram' });
    void state().start(job('g.mp3').id);
    await settle();
    void state().start(job('d.mp3').id);
    await settle();
    expect(question()?.engine).toBe('groq');
    question()!.resolve('cancel');
    await settle();
    expect(job('g.mp3').status).toBe('ready');
    expect(question()?.engine).toBe('deepgram');
  });

  it('"offline" moves only that job to the offline engine and queues it at once', async () => {
    const { state, job, question, settings } = setup({ engine: 'openai' });
    state().addFiles([media('a.mp3')]);
    void state().start(job('a.mp3').id);
    await settle();
    question()!.resolve('offline');
    await settle();
    expect(job('a.mp3').engine).toBe('whisper-local');
    expect(['queued', 'decoding']).toContain(job('a.mp3').status);
    expect(settings.engine).toBe('openai');
    expect(settings.consent).toEqual({});
  });

  it('a Groq job without key or consent is asked about first, then fails at once for the missing key', async () => {
    const { state, job, question } = setup({ engine: 'groq', groqKey: '', autoStart: true }, transcribeJob);
    state().addFiles([media('a.mp3')]);
    await settle();
    expect(question()?.engine).toBe('groq');
    question()!.resolve('accept');
    await settle();
    expect(job('a.mp3').status).toBe('error');
    expect(job('a.mp3').error).toMatch(/^A Groq key is needed \(free\): /);
  });

  it('a server job with an address lacking its scheme fails at once, without a question', async () => {
    const { state, job, question } = setup({ engine: 'server', serverUrl: '127.0.0.1:8080', autoStart: true }, transcribeJob);
    state().addFiles([media('a.mp3')]);
    expect(question()).toBeNull();
    await settle();
    expect(job('a.mp3')).toMatchObject({
      status: 'error',
      error: 'Enter the server address (e.g. http://127.0.0.1:8080/v1).',
    });
  });
});
