// @vitest-environment jsdom
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { act } from 'react';
import { afterAll, afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { settingsStore } from '../../core/settings';
import { windowStore } from '../../core/window_store';
import { installTestHost } from '../../documents/test_host';
import type { Transcript } from '../../documents/transcript';
import type { Job } from '../../transcription/job';
import { jobStore } from '../../transcription/job_store';
import { loadEnglish } from '../../core/testing/english';
import { JobView } from './JobView';
import { render, type Rendered } from '../../core/testing/test_render';

// Whole views render in jsdom; on a busy machine that takes longer than the default allows.
vi.setConfig({ testTimeout: 30_000 });

// The editor and the export dialog have their own tests; here only their place matters.
vi.mock('../../documents/editor/TranscriptEditor', () => ({
  TranscriptEditor: ({ jobId }: { jobId: string }) => <div className="editor-slot">{jobId}</div>,
}));
vi.mock('../../documents/export_dialog/ExportDialog', () => ({
  ExportDialog: ({ jobId }: { jobId: string }) => <div className="export-slot">{jobId}</div>,
}));

const dir = mkdtempSync(join(tmpdir(), 'qmr-jobview-'));
afterAll(() => rmSync(dir, { recursive: true, force: true }));

const transcript: Transcript = { segments: [{ id: 's1', start: 0, end: 1, text: 'Hi.' }], duration: 1, engine: 'Deepgram (nova-3)', language: 'en', speakers: {}, createdAt: '' };

let view: Rendered;
function job(): Job {
  return jobStore.getState().jobs[0];
}
async function show(patch: Partial<Job>): Promise<Rendered> {
  const added: Job = { id: 'job1', name: 'interview.mp3', path: '/audio/interview.mp3', size: 2048, mime: 'audio/mpeg', status: 'ready', progress: 0, engine: 'whisper-local', language: 'auto', ...patch };
  jobStore.getState().addJobs([added]);
  view = await render(<JobView jobId="job1" />);
  return view;
}
async function update(patch: Partial<Job>): Promise<void> {
  jobStore.getState().update('job1', patch);
  await view.settle();
}
const text = () => view.container.textContent ?? '';
const find = (selector: string) => view.container.querySelector(selector);

beforeEach(() => {
  loadEnglish();
  settingsStore.setState({ s: { ...settingsStore.getState().s, engine: 'whisper-local', task: 'transcribe', groqKey: '', deepgramKey: '', serverUrl: '' } });
});
afterEach(() => {
  view.unmount();
  jobStore.setState({ jobs: [], selected: null });
  windowStore.setState({ settingsTab: null });
});

describe('a job without a transcript', () => {
  it('shows the set-up card and no actions, and ignores the save and export keys', async () => {
    await show({});
    expect(find('h1')?.textContent).toBe('interview');
    expect(find('h1')?.getAttribute('title')).toBe('/audio/interview.mp3');
    expect(find('.job-facts')?.textContent).toBe('MP3 · 2.0 KB');
    expect(text()).toContain('Transcription engine');
    expect(view.maybeButton('Copy text')).toBeUndefined();
    for (const init of [{ key: 's', ctrlKey: true }, { key: 'e', ctrlKey: true }]) {
      expect((await view.key(init)).defaultPrevented).toBe(false);
    }
    expect(find('.export-slot')).toBeNull();
  });

  it('marks an engine without key, links to its settings and holds Transcribe until another engine is chosen', async () => {
    await show({ engine: 'groq' });
    const groq = find('[data-engine="groq"]')!;
    expect(groq.getAttribute('aria-checked')).toBe('true');
    expect(groq.textContent).toContain('key needed');
    expect(find('[data-engine="whisper-local"]')!.textContent).not.toContain('key needed');
    expect(text()).toContain('A Groq key is needed (free)');
    expect(text()).toContain('The audio will be uploaded to Groq Whisper servers.');
    expect(view.button('Transcribe').disabled).toBe(true);

    await view.click(view.button('Set up'));
    expect(windowStore.getState().settingsTab).toBe('engines');

    await view.click(find('[data-engine="server"]')!);
    expect(job().engine).toBe('server');
    expect(text()).toContain('Enter the server address');
    await view.key({ key: 'ArrowLeft' }, find('[data-engine="server"]')!);
    expect(job().engine).toBe('deepgram');
    expect(settingsStore.getState().s.engine).toBe('deepgram');
    expect(document.activeElement).toBe(find('[data-engine="deepgram"]'));

    await view.click(find('[data-engine="whisper-local"]')!);
    expect(view.button('Transcribe').disabled).toBe(false);
    expect(text()).not.toContain('uploaded to');
    expect(find('.job-key-problem')).toBeNull();
  });

  it('offers the translation only for engines that can make one, and keeps the choice for the job and new files', async () => {
    await show({ engine: 'deepgram' });
    const taskField = () => [...view.container.querySelectorAll('label')].find((label) => label.textContent === 'Task');
    expect(taskField()).toBeUndefined();

    for (const engine of ['whisper-local', 'groq', 'server', 'openai']) {
      await view.click(find(`[data-engine="${engine}"]`)!);
      expect(taskField(), engine).toBeDefined();
    }
    const select = document.getElementById(taskField()!.htmlFor) as HTMLSelectElement;
    expect([...select.options].map((option) => option.text)).toEqual(['Transcribe', 'Translate to English']);
    await act(async () => {
      select.value = 'translate';
      select.dispatchEvent(new Event('change', { bubbles: true }));
    });
    expect(job().task).toBe('translate');
    expect(settingsStore.getState().s.task).toBe('translate');

    await view.click(find('[data-engine="assemblyai"]')!);
    expect(taskField()).toBeUndefined();
    await view.click(find('[data-engine="openai"]')!);
    expect((document.getElementById(taskField()!.htmlFor) as HTMLSelectElement).value).toBe('translate');
  });

  it('shows a failed run under its error while the set-up stays at hand', async () => {
    await show({ status: 'error', error: 'Invalid service key. Check it in Settings → Engines.' });
    expect(find('[role="alert"]')?.textContent).toBe('The transcription failedInvalid service key. Check it in Settings → Engines.');
    expect(view.button('Transcribe').disabled).toBe(false);
  });
});

describe('a running transcription', () => {
  it('shows its status, percentage and bar as the run goes on, and cancels', async () => {
    await show({ status: 'queued', engine: 'groq' });
    const bar = () => find('[role="progressbar"]')!;
    expect(find('.job-progress-title')?.textContent).toBe('Queued');
    expect(find('.job-progress-percent')?.textContent).toBe('');
    expect(bar().classList.contains('progress-indeterminate')).toBe(true);
    expect(find('.job-progress-engine')?.textContent).toBe('Groq Whisper · Detect automatically');
    expect(find('.job-setup')).toBeNull();

    await update({ status: 'waiting', progress: 40, detail: 'free plan limit: retrying in 8 s' });
    expect(find('.job-progress-percent')?.textContent).toBe('40%');
    expect(find('.job-progress-detail')?.textContent).toBe('free plan limit: retrying in 8 s');
    expect(bar().classList.contains('progress-indeterminate')).toBe(true);

    await update({ status: 'transcribing', progress: 42.6, detail: undefined });
    expect(find('.job-progress-percent')?.textContent).toBe('43%');
    expect(find('.job-progress-reached')).toBeNull();
    expect(bar().classList.contains('progress-indeterminate')).toBe(false);

    // A long file: a decimal below ten percent, and the time reached in the audio.
    await update({ status: 'transcribing', progress: 7.04, position: { reached: 5040, total: 72000 } });
    expect(find('.job-progress-percent')?.textContent).toBe('7.0%');
    expect(find('.job-progress-reached')?.textContent).toBe('1:24:00 of 20:00:00');

    await update({ status: 'queued' });
    settingsStore.setState({ s: { ...settingsStore.getState().s, groqKey: 'gsk_test' } });
    await view.click(view.button('Cancel'));
    expect(job().status).toBe('ready');
    expect(find('.job-setup')).not.toBeNull();
    // The pressed button went with its card: the focus goes on to the one that starts a run again.
    expect(document.activeElement).toBe(view.button('Transcribe'));
  });

  it('closes the set-up when the run ends and lets "Transcribe again" reopen it', async () => {
    await show({ status: 'transcribing', progress: 50 });
    await update({ status: 'done', progress: 100, transcript, dirty: true });
    expect(find('.job-setup')).toBeNull();
    expect(find('.editor-slot')?.textContent).toBe('job1');
    expect(find('.job-facts')?.textContent).toBe('MP3 · 2.0 KB · Deepgram (nova-3)');

    await view.click(view.button('Transcribe again'));
    expect(find('.editor-slot')).toBeNull();
    expect(text()).toContain('The new transcript will replace the current one, including your edits.');
    expect(find('.job-setup .job-go')?.textContent).toBe('Transcribe again');
    await view.click(find('.job-actions .btn')!);
    expect(find('.job-setup')).toBeNull();
  });

  it('still saves and exports from the keyboard while a new run of a transcribed job goes on', async () => {
    const host = installTestHost();
    try {
      await show({ status: 'uploading', progress: 10, transcript, dirty: true });
      expect(view.maybeButton('Export')).toBeUndefined();
      const exportKey = await view.key({ key: 'E', ctrlKey: true });
      expect(exportKey.defaultPrevented).toBe(true);
      expect(find('.export-slot')?.textContent).toBe('job1');

      host.dialogAnswers.push(join(dir, 'saved.qmr'));
      expect((await view.key({ key: 'S', ctrlKey: true, shiftKey: true })).defaultPrevented).toBe(true);
      await view.settle();
      expect(host.calls.map((call) => call.name)).toEqual(['dialog_save', 'write_text_file']);
      expect(job()).toMatchObject({ projectPath: join(dir, 'saved.qmr'), dirty: false, status: 'uploading' });
    } finally {
      host.remove();
    }
  });
});
