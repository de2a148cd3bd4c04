// @vitest-environment jsdom
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterAll, afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { settingsStore } from '../../core/settings';
import { toastStore } from '../../core/toasts';
import { installTestHost, type TestHost } from '../../documents/test_host';
import type { Transcript } from '../../documents/transcript';
import type { Job } from '../../transcription/job';
import { jobStore } from '../../transcription/job_store';
import { loadEnglish } from '../../core/testing/english';
import { chooseAudioLanguage, chooseEngine, copyJobText, openExport, saveJob, transcribeJob } from './job_actions';
import { jobViewStore } from './job_view_store';

const dir = mkdtempSync(join(tmpdir(), 'qmr-jobview-'));
afterAll(() => rmSync(dir, { recursive: true, force: true }));

function transcript(text = 'Hello there.'): Transcript {
  return { segments: [{ id: 's1', start: 0, end: 1, text }, { id: 's2', start: 1, end: 2, text: '  ' }], duration: 2, engine: 'Groq Whisper', language: 'en', speakers: {}, createdAt: '2025-01-01T00:00:00.000Z' };
}

function addJob(patch: Partial<Job> = {}): string {
  const job: Job = { id: `j${Math.random()}`, name: 'Board meeting.mp3', size: 10, mime: 'audio/mpeg', status: 'done', progress: 100, engine: 'groq', language: 'auto', transcript: transcript(), dirty: true, ...patch };
  jobStore.getState().addJobs([job]);
  return job.id;
}

const job = (id: string) => jobStore.getState().jobs.find((entry) => entry.id === id)!;
const toasts = () => toastStore.getState().toasts.map((toast) => [toast.kind, toast.text]);

beforeEach(() => {
  loadEnglish();
  toastStore.setState({ toasts: [] });
});
afterEach(() => {
  jobStore.setState({ jobs: [], selected: null });
  settingsStore.setState({ s: { ...settingsStore.getState().s, engine: 'whisper-local', audioLang: 'auto', groqKey: '' } });
  vi.restoreAllMocks();
});

describe('saving a job on the desktop', () => {
  let host: TestHost;
  beforeEach(() => (host = installTestHost()));
  afterEach(() => host.remove());
  const saveDialogs = () => host.calls.filter((call) => call.name === 'dialog_save').length;

  it('asks once, then writes the same file without asking; save as always asks', async () => {
    const first = join(dir, 'first.qmr');
    const second = join(dir, 'second.qmr');
    const id = addJob();
    host.dialogAnswers.push(first);
    await saveJob(id);
    expect(job(id)).toMatchObject({ projectPath: first, dirty: false });
    expect(saveDialogs()).toBe(1);
    expect(toasts()).toEqual([['ok', 'Transcript saved']]);

    jobStore.getState().editTranscript(id, () => transcript('Changed.'));
    await saveJob(id);
    expect(saveDialogs()).toBe(1);
    expect(JSON.parse(readFileSync(first, 'utf8')).job.transcript.segments[0].text).toBe('Changed.');
    expect(job(id).dirty).toBe(false);

    host.dialogAnswers.push(second);
    await saveJob(id, { as: true });
    expect(saveDialogs()).toBe(2);
    expect(job(id).projectPath).toBe(second);
    expect(readFileSync(second, 'utf8')).toBe(readFileSync(first, 'utf8'));
  });

  it('does nothing when the dialog is cancelled or the job has no transcript', async () => {
    const id = addJob();
    await saveJob(id);
    const bare = addJob({ transcript: undefined, status: 'ready' });
    await saveJob(bare);
    expect(job(id)).toMatchObject({ dirty: true });
    expect(job(id).projectPath).toBeUndefined();
    expect(saveDialogs()).toBe(1);
    expect(toasts()).toEqual([]);
  });

  it('reports a failed write and keeps the job unsaved', async () => {
    const id = addJob({ projectPath: join(dir, 'kept.qmr') });
    host.failures.set('write_text_file', 'Permission denied (os error 13)');
    await saveJob(id);
    expect(job(id).dirty).toBe(true);
    expect(toasts()).toEqual([['err', 'Saving failed: Permission denied (os error 13)']]);
  });

  it('keeps edits made while the save dialog was open marked unsaved', async () => {
    const id = addJob();
    const path = join(dir, 'racing.qmr');
    const answerDialog = window.__qmrHost!.shell;
    window.__qmrHost!.shell = async (name, args) => {
      jobStore.getState().editTranscript(id, () => transcript('Typed meanwhile.'));
      return answerDialog(name, args);
    };
    host.dialogAnswers.push(path);
    await saveJob(id);
    expect(job(id)).toMatchObject({ projectPath: path, dirty: true });
    expect(JSON.parse(readFileSync(path, 'utf8')).job.transcript.segments[0].text).toBe('Hello there.');
  });
});

describe('saving a job in a plain browser', () => {
  it('downloads a new file each time and keeps no project path', async () => {
    URL.createObjectURL = vi.fn(() => 'blob:qmr/1');
    URL.revokeObjectURL = vi.fn();
    const names: string[] = [];
    vi.spyOn(HTMLAnchorElement.prototype, 'click').mockImplementation(function (this: HTMLAnchorElement) {
      names.push(this.download);
    });
    const id = addJob();
    await saveJob(id);
    await saveJob(id);
    expect(names).toEqual(['Board meeting.qmr', 'Board meeting.qmr']);
    expect(job(id).projectPath).toBeUndefined();
    expect(job(id).dirty).toBe(false);
  });
});

describe('the other job actions', () => {
  it('copies the plain text and says so; a refusal shows its own text', async () => {
    const writeText = vi.fn().mockResolvedValueOnce(undefined).mockRejectedValueOnce(new DOMException('Write permission denied.'));
    Object.defineProperty(navigator, 'clipboard', { value: { writeText }, configurable: true });
    const id = addJob();
    await copyJobText(id);
    await copyJobText(id);
    expect(writeText).toHaveBeenCalledWith('Hello there.');
    expect(toasts()).toEqual([
      ['ok', 'Text copied to the clipboard'],
      ['err', 'Write permission denied.'],
    ]);
  });

  it('opens the export dialog only for a job with a transcript', () => {
    const bare = addJob({ transcript: undefined, status: 'ready' });
    openExport(bare);
    expect(jobViewStore.getState().exportJobId).toBeNull();
    const id = addJob();
    openExport(id);
    expect(jobViewStore.getState().exportJobId).toBe(id);
    jobViewStore.setState({ exportJobId: null });
  });

  it('makes the chosen engine and language the defaults for new files', () => {
    const id = addJob();
    chooseEngine(id, 'deepgram');
    chooseAudioLanguage(id, 'fr');
    expect(job(id)).toMatchObject({ engine: 'deepgram', language: 'fr' });
    expect(settingsStore.getState().s).toMatchObject({ engine: 'deepgram', audioLang: 'fr' });
  });

  it('starts nothing while the engine lacks its key, and queues the job once it has one', async () => {
    settingsStore.getState().set({ consent: { deepgram: '2025-01-01T00:00:00.000Z' } });
    const id = addJob({ engine: 'deepgram', status: 'ready', transcript: undefined });
    const start = vi.spyOn(jobStore.getState(), 'start').mockResolvedValue();
    await transcribeJob(id);
    expect(start).not.toHaveBeenCalled();
    settingsStore.getState().set({ deepgramKey: 'dg_key' });
    await transcribeJob(id);
    expect(start).toHaveBeenCalledWith(id);
  });
});
