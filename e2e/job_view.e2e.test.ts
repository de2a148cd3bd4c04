/**
 * The job view in the real app, used as a person would: choosing engine and language on the set-up
 * card, transcribing through the user's own server, answering the consent question of an uploading
 * engine, cancelling a running job, and saving the result as a project.
 */
import { copyFileSync, mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import type { Page } from 'puppeteer-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { Job } from '../ui/transcription/job';
import {
  startAssemblyAiService,
  startDeepgramService,
  startOpenAiService,
  type AssemblyAiService,
  type FakeService,
} from '../ui/transcription/testing/fake_services';
import { spokenWav, type SpokenFile } from './audio_fixtures';
import { launchApp, type RunningApp } from './launch_app';
import { startLocalHub, type LocalHub } from './local_hub';
import { dialogLog, queueDialogAnswers } from './test_dialogs';

const SPOKEN = 'Minutes of the meeting are ready.';

/** Adds a copy of the speech file named `name` through "Add files" and waits for its view. */
async function addFile(page: Page, dialogs: string, speech: SpokenFile, name: string): Promise<string> {
  const path = join(speech.path, '..', name);
  copyFileSync(speech.path, path);
  queueDialogAnswers(dialogs, [{ kind: 'open', paths: [path] }]);
  await page.click('.top-bar .btn-primary');
  await page.waitForFunction((name) => document.querySelector('.job-title')?.textContent === name, {}, name.replace(/\.wav$/, ''));
  await page.waitForSelector('.job-setup');
  return page.evaluate(() => window.__qmrTest!.jobStore.getState().selected!);
}

/** Ctrl (with Shift) and a letter, as typed. */
async function pressCtrl(page: Page, key: string, shift = false): Promise<void> {
  await page.keyboard.down('Control');
  if (shift) await page.keyboard.down('Shift');
  await page.keyboard.press(key as 'KeyS');
  if (shift) await page.keyboard.up('Shift');
  await page.keyboard.up('Control');
}

function jobOf(page: Page, id: string): Promise<Job> {
  return page.evaluate((id) => window.__qmrTest!.jobStore.getState().jobs.find((job) => job.id === id)!, id);
}

async function waitForStatus(page: Page, id: string, statuses: string[], timeout = 60_000): Promise<Job> {
  await page.waitForFunction(
    (id, statuses) => statuses.includes(window.__qmrTest!.jobStore.getState().jobs.find((job) => job.id === id)!.status),
    { timeout },
    id,
    statuses,
  );
  return jobOf(page, id);
}

const text = (page: Page, selector: string) => page.$eval(selector, (element) => element.textContent ?? '');
const consentShown = (page: Page) => page.$('.consent-dialog').then((element) => element !== null);

describe('the job view in the desktop app', () => {
  let dir: string;
  let speech: SpokenFile;
  let server: Awaited<ReturnType<typeof startOpenAiService>>;
  let deepgram: FakeService;
  let assembly: AssemblyAiService;
  let hub: LocalHub;
  let app: RunningApp;
  let dialogs: string;

  beforeAll(async () => {
    dir = mkdtempSync(join(tmpdir(), 'qmr-jobview-'));
    speech = spokenWav(dir, 'speech', SPOKEN);
    server = await startOpenAiService({ path: '/v1/audio/transcriptions', models: ['whisper-1'] });
    deepgram = await startDeepgramService({ key: 'dg-e2e-key' });
    // A transcript that never finishes, so that the run is still going when the user cancels it.
    assembly = await startAssemblyAiService({ key: 'aai-e2e-key', statuses: ['queued', 'processing'] });
    // A hub without files: an offline run fails while loading its model, and nothing leaves the machine.
    hub = await startLocalHub(new Map());
    dialogs = join(dir, 'dialogs.jsonl');
    app = await launchApp({
      env: {
        QMR_TEST_HOOKS: '1',
        QMR_TEST_DIALOGS: dialogs,
        QMR_HUB_PREFIX: hub.prefix,
        QMR_API_DEEPGRAM: deepgram.url,
        QMR_API_ASSEMBLYAI: assembly.url,
      },
    });
    await app.page.setViewport({ width: 1280, height: 820 });
    await app.page.evaluate(
      (serverUrl) =>
        window.__qmrTest!.settingsStore.getState().set({
          engine: 'whisper-local',
          serverUrl,
          serverModel: 'whisper-1',
          deepgramKey: 'dg-e2e-key',
          assemblyaiKey: 'aai-e2e-key',
          consent: {},
        }),
      `${server.url}/v1`,
    );
  });
  afterAll(async () => {
    expect(await app?.close()).toBe(0);
    await Promise.all([server?.close(), deepgram?.close(), assembly?.close(), hub?.close()]);
    rmSync(dir, { recursive: true, force: true });
  });

  it('transcribes through the own server with the engine and language chosen on the set-up card', async () => {
    const { page } = app;
    const id = await addFile(page, dialogs, speech, 'Board minutes.wav');
    expect(await text(page, '.job-title')).toBe('Board minutes');
    expect(await text(page, '.job-facts')).toMatch(/^WAV · \d+\.\d KB$/);

    await page.click('[data-engine="server"]');
    await page.select('.job-field select', 'en');
    expect(await page.$eval('[data-engine="server"]', (card) => card.getAttribute('aria-checked'))).toBe('true');
    expect(await page.$('.online-banner')).toBeNull();
    await page.click('.job-setup .job-go');

    const done = await waitForStatus(page, id, ['done', 'error']);
    expect(done.error).toBeUndefined();
    expect(done).toMatchObject({ status: 'done', engine: 'server', language: 'en', dirty: true });
    expect(done.transcript!.engine).toBe('Whisper server (whisper-1)');
    expect(server.calls).toHaveLength(1);
    expect(server.calls[0].fields).toContainEqual(['language', 'en']);

    // The set-up card gives way to the editor and the actions; the choices became the defaults.
    await page.waitForSelector('.job-actions');
    expect(await page.$('.job-setup')).toBeNull();
    expect(await text(page, '.job-facts')).toContain(' · Whisper server (whisper-1)');
    const settings = await page.evaluate(() => window.__qmrTest!.settingsStore.getState().s);
    expect(settings).toMatchObject({ engine: 'server', audioLang: 'en' });
  });

  it('asks before the first upload: cancel keeps the job, offline switches it, accept uploads', async () => {
    const { page } = app;
    const id = await addFile(page, dialogs, speech, 'Call.wav');
    await page.click('[data-engine="deepgram"]');
    expect(await text(page, '.online-banner')).toContain('The audio will be uploaded to Deepgram servers.');

    await page.click('.job-setup .job-go');
    await page.waitForSelector('.consent-dialog');
    expect(await text(page, '.consent-dialog')).toContain('You chose an online AI service (Deepgram).');
    await page.click('.consent-dialog .dialog-footer .btn:nth-child(1)');
    await page.waitForFunction(() => !document.querySelector('.consent-dialog'));
    expect((await jobOf(page, id)).status).toBe('ready');
    expect(deepgram.requests).toHaveLength(0);

    await page.click('.job-setup .job-go');
    await page.waitForSelector('.consent-dialog');
    await page.click('.consent-dialog .dialog-footer .btn:nth-child(2)');
    // Offline: only this job changes engine, and its run fails at the model, shown on the error card.
    const failed = await waitForStatus(page, id, ['error', 'done']);
    expect(failed.engine).toBe('whisper-local');
    await page.waitForSelector('.job-error');
    expect(await text(page, '.job-error-title')).toBe('The transcription failed');
    expect(await page.evaluate(() => window.__qmrTest!.settingsStore.getState().s.engine)).toBe('deepgram');
    expect(deepgram.requests).toHaveLength(0);

    await page.click('[data-engine="deepgram"]');
    await page.click('.job-setup .job-go');
    await page.waitForSelector('.consent-dialog');
    await page.keyboard.press('Escape');
    expect(await consentShown(page)).toBe(true);
    const accept = '.consent-dialog .consent-accept';
    expect(await page.$eval(accept, (button) => (button as HTMLButtonElement).disabled)).toBe(true);
    await page.click('.consent-check input');
    await page.click(accept);

    const done = await waitForStatus(page, id, ['done', 'error']);
    expect(done.error).toBeUndefined();
    expect(done.transcript!.segments.map((segment) => segment.text)).toEqual(['Hello there.']);
    expect(deepgram.requests).toHaveLength(1);
    const consent = await page.evaluate(() => window.__qmrTest!.settingsStore.getState().s.consent);
    expect(Object.keys(consent ?? {})).toEqual(['deepgram']);
  });

  it('cancels a running job from its progress card', async () => {
    const { page } = app;
    await page.evaluate(() => {
      const settings = window.__qmrTest!.settingsStore.getState();
      settings.set({ consent: { ...settings.s.consent, assemblyai: new Date().toISOString() } });
    });
    const id = await addFile(page, dialogs, speech, 'Lecture.wav');
    await page.click('[data-engine="assemblyai"]');
    await page.click('.job-setup .job-go');
    await page.waitForFunction(() => document.querySelector('.job-progress-detail')?.textContent === 'processing on the service', {
      timeout: 30_000,
    });
    expect(await text(page, '.job-progress-title')).toBe('Transcribing');
    expect(await text(page, '.job-progress-engine')).toBe('AssemblyAI · English');
    await page.click('.job-progress .btn-small');

    const stopped = await waitForStatus(page, id, ['ready', 'done', 'error']);
    expect(stopped).toMatchObject({ status: 'ready', progress: 0 });
    expect(stopped.transcript).toBeUndefined();
    await page.waitForSelector('.job-setup');
    const polls = assembly.requests.filter((request) => request.method === 'GET').length;
    await new Promise((resolve) => setTimeout(resolve, 3500));
    expect(assembly.requests.filter((request) => request.method === 'GET').length).toBe(polls);
  });

  it('saves the project: Ctrl+S asks once and then writes the same file, Ctrl+Shift+S always asks; it opens again', async () => {
    const { page } = app;
    const first = join(dir, 'Board minutes.qmr');
    const second = join(dir, 'Board minutes copy.qmr');
    const saveDialogs = () => dialogLog(dialogs).filter((request) => request.kind === 'save');
    const toastCount = () => page.$$eval('.toast', (toasts) => toasts.filter((toast) => toast.textContent === 'Transcript saved').length);
    await page.evaluate(() => {
      const store = window.__qmrTest!.jobStore;
      store.getState().select(store.getState().jobs.find((job) => job.name === 'Board minutes.wav')!.id);
    });
    await page.waitForSelector('.job-actions');
    const id = await page.evaluate(() => window.__qmrTest!.jobStore.getState().selected!);

    queueDialogAnswers(dialogs, [{ kind: 'save', path: first }]);
    await pressCtrl(page, 'KeyS');
    await expect.poll(() => jobOf(page, id).then((job) => job.projectPath)).toBe(first);
    expect(saveDialogs()).toHaveLength(1);
    expect(saveDialogs()[0]).toMatchObject({ defaultPath: 'Board minutes.qmr', filters: [{ name: 'Quillmere transcript', extensions: ['qmr'] }] });
    expect(await jobOf(page, id)).toMatchObject({ dirty: false });
    expect(await toastCount()).toBe(1);

    // An edit, then Ctrl+S again: the same file is written, without a dialog.
    await page.evaluate((id) => {
      window.__qmrTest!.jobStore.getState().editTranscript(id, (transcript) => ({
        ...transcript,
        segments: transcript.segments.map((segment) => ({ ...segment, text: 'Corrected by hand.' })),
      }));
    }, id);
    await pressCtrl(page, 's');
    await expect.poll(() => readFileSync(first, 'utf8')).toContain('Corrected by hand.');
    expect(saveDialogs()).toHaveLength(1);
    expect(await jobOf(page, id)).toMatchObject({ dirty: false, projectPath: first });

    // Save as: always asks; a cancelled dialog changes nothing, a chosen file becomes the project's.
    await pressCtrl(page, 'KeyS', true);
    await expect.poll(() => saveDialogs().length).toBe(2);
    expect((await jobOf(page, id)).projectPath).toBe(first);
    queueDialogAnswers(dialogs, [{ kind: 'save', path: second }]);
    await pressCtrl(page, 'KeyS', true);
    await expect.poll(() => jobOf(page, id).then((job) => job.projectPath)).toBe(second);
    expect(saveDialogs()).toHaveLength(3);
    expect(readFileSync(second, 'utf8')).toBe(readFileSync(first, 'utf8'));

    // Open transcript: the saved project comes back as a finished job showing its edited text.
    queueDialogAnswers(dialogs, [{ kind: 'open', paths: [second] }]);
    await page.click('.top-bar .btn:not(.btn-primary)');
    await page.waitForFunction((second) => {
      const state = window.__qmrTest!.jobStore.getState();
      return state.jobs.find((job) => job.id === state.selected)?.projectPath === second;
    }, {}, second);
    const reopened = await page.evaluate(() => {
      const state = window.__qmrTest!.jobStore.getState();
      return state.jobs.find((job) => job.id === state.selected)!;
    });
    expect(reopened.id).not.toBe(id);
    expect(reopened).toMatchObject({ name: 'Board minutes.wav', engine: 'server', language: 'en', projectPath: second });
    expect(reopened.transcript!.segments.map((segment) => segment.text)).toEqual(['Corrected by hand.']);
    expect(await text(page, '.job-title')).toBe('Board minutes');
    expect(await page.$('.job-setup')).toBeNull();

    // The reopened job writes over the file it came from.
    await page.evaluate((id) => {
      window.__qmrTest!.jobStore.getState().editTranscript(id, (transcript) => ({ ...transcript, speakers: { A: 'Chair' } }));
    }, reopened.id);
    await pressCtrl(page, 's');
    await expect.poll(() => JSON.parse(readFileSync(second, 'utf8')).job.transcript.speakers).toEqual({ A: 'Chair' });
    expect(saveDialogs()).toHaveLength(3);
  });

  it('translates through the own server, names the language spoken, and keeps the choice in the project file', async () => {
    const { page } = app;
    const translations = await startOpenAiService({ path: '/v1/audio/translations', models: ['whisper-1'] });
    try {
      await page.evaluate((serverUrl) => window.__qmrTest!.settingsStore.getState().set({ serverUrl }), `${translations.url}/v1`);
      const id = await addFile(page, dialogs, speech, 'Interview.wav');
      const fields = () => page.$$eval('.job-setup-fields label', (labels) => labels.map((label) => label.textContent));
      await page.click('[data-engine="deepgram"]');
      expect(await fields()).toEqual(['Language spoken in the audio']);
      await page.click('[data-engine="server"]');
      expect(await fields()).toEqual(['Language spoken in the audio', 'Task']);
      await page.select('.job-setup-fields .job-field:first-child select', 'de');
      await page.select('.job-setup-fields .job-field:last-child select', 'translate');
      await page.click('.job-setup .job-go');

      const done = await waitForStatus(page, id, ['done', 'error']);
      expect(done.error).toBeUndefined();
      expect(done).toMatchObject({ engine: 'server', language: 'de', task: 'translate' });
      expect(done.transcript).toMatchObject({ engine: 'Whisper server (whisper-1) → English', language: 'en', sourceLanguage: 'de' });
      expect(translations.calls[0].fields.map(([name]) => name)).toEqual(['model', 'response_format', 'temperature']);
      expect(await text(page, '.job-facts')).toMatch(/ · Whisper server \(whisper-1\) → English · Original language: German$/);
      expect(await page.evaluate(() => window.__qmrTest!.settingsStore.getState().s.task)).toBe('translate');

      const path = join(dir, 'Interview.qmr');
      queueDialogAnswers(dialogs, [{ kind: 'save', path }]);
      await pressCtrl(page, 'KeyS');
      await expect.poll(() => jobOf(page, id).then((job) => job.projectPath)).toBe(path);
      expect(JSON.parse(readFileSync(path, 'utf8')).job.task).toBe('translate');

      // Reopened, the job offers the same task again when it is to be transcribed anew.
      await page.evaluate((id) => window.__qmrTest!.jobStore.getState().remove(id), id);
      queueDialogAnswers(dialogs, [{ kind: 'open', paths: [path] }]);
      await page.click('.top-bar .btn:not(.btn-primary)');
      await page.waitForFunction((path) => {
        const state = window.__qmrTest!.jobStore.getState();
        return state.jobs.find((job) => job.id === state.selected)?.projectPath === path;
      }, {}, path);
      expect(await text(page, '.job-facts')).toContain('Original language: German');
      await page.click('.job-actions .btn[aria-expanded]');
      await page.waitForSelector('.job-setup-fields');
      expect(await page.$eval('.job-setup-fields .job-field:last-child select', (select) => (select as HTMLSelectElement).value)).toBe('translate');
    } finally {
      await page.evaluate((serverUrl) => window.__qmrTest!.settingsStore.getState().set({ serverUrl }), `${server.url}/v1`);
      await translations.close();
    }
  });
});
