/**
 * The job view in a plain browser: files added through the file chooser, one transcribed through the
 * user's own server, the consent question of an uploading engine answered all three ways, a queued
 * job cancelled, and saves that download a new file each time, which opens again.
 */
import { copyFileSync, existsSync, mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import type { Page } from 'puppeteer-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { Job } from '../ui/transcription/job';
import { startOpenAiService } from '../ui/transcription/testing/fake_services';
import { spokenWav } from './audio_fixtures';
import { chromium, openUiInChromium, recordDownloads, type BrowserUi, type Download } from './browser_ui';
import { startCorsFront, type CorsFront } from './cors_front';

/** Adds the file through "Add files" and the browser's file chooser; returns the new job's id. */
async function addFile(page: Page, path: string): Promise<string> {
  const [chooser] = await Promise.all([page.waitForFileChooser(), page.click('.top-bar .btn-primary')]);
  await chooser.accept([path]);
  await page.waitForSelector('.job-setup');
  return page.evaluate(() => window.__qmrTest!.jobStore.getState().selected!);
}

function jobOf(page: Page, id: string): Promise<Omit<Job, 'file'>> {
  return page.evaluate((id) => {
    const { file: _file, ...job } = window.__qmrTest!.jobStore.getState().jobs.find((entry) => entry.id === id)!;
    return job;
  }, id);
}

async function waitForStatus(page: Page, id: string, statuses: string[]): Promise<Omit<Job, 'file'>> {
  await page.waitForFunction(
    (id, statuses) => statuses.includes(window.__qmrTest!.jobStore.getState().jobs.find((job) => job.id === id)!.status),
    { timeout: 60_000 },
    id,
    statuses,
  );
  return jobOf(page, id);
}

async function answerConsent(page: Page, button: 'cancel' | 'offline' | 'accept'): Promise<void> {
  await page.click('.job-setup .job-go');
  await page.waitForSelector('.consent-dialog');
  if (button === 'accept') await page.click('.consent-check input');
  const selector = { cancel: ':nth-child(1)', offline: ':nth-child(2)', accept: '.consent-accept' }[button];
  await page.click(`.consent-dialog .dialog-footer .btn${selector}`);
  await page.waitForFunction(() => !document.querySelector('.consent-dialog'));
}

describe.skipIf(!existsSync(chromium))('the job view in a plain browser', () => {
  let files: string;
  let downloads: string;
  let service: Awaited<ReturnType<typeof startOpenAiService>>;
  let front: CorsFront;
  let ui: BrowserUi;
  let page: Page;
  let downloaded: Download[];

  beforeAll(async () => {
    downloads = mkdtempSync(join(tmpdir(), 'qmr-downloads-'));
    files = mkdtempSync(join(tmpdir(), 'qmr-files-'));
    const speech = spokenWav(files, 'speech', 'The browser decodes this file itself.').path;
    for (const name of ['Board minutes.wav', 'Call.wav']) copyFileSync(speech, join(files, name));
    service = await startOpenAiService({ path: '/v1/audio/transcriptions', models: ['whisper-1'] });
    // Held, so that the first job is still running while the second one is queued behind it.
    front = await startCorsFront(service.url, { hold: true });
    ui = await openUiInChromium({
      async prepare(page) {
        downloaded = await recordDownloads(page, downloads);
      },
    });
    page = ui.page;
    await page.evaluate(
      (serverUrl) =>
        window.__qmrTest!.settingsStore.getState().set({
          engine: 'server',
          serverUrl,
          serverModel: 'whisper-1',
          deepgramKey: 'dg-browser-key',
          consent: {},
          // One online job at a time, so that a second online job waits behind the held one.
          onlineJobs: 1,
        }),
      `${front.url}/v1`,
    );
  });
  afterAll(async () => {
    await ui?.close();
    await Promise.all([front?.close(), service?.close()]);
    rmSync(downloads, { recursive: true, force: true });
    rmSync(files, { recursive: true, force: true });
  });

  it('transcribes through the own server while another job waits behind it for its consent answers', async () => {
    const first = await addFile(page, join(files, 'Board minutes.wav'));
    await page.click('.job-setup .job-go');
    await page.waitForFunction(() => document.querySelector('.job-progress-title')?.textContent === 'Uploading audio');
    expect(await page.$eval('.job-progress-detail', (element) => element.textContent)).toBe('part 1 of 1');

    const second = await addFile(page, join(files, 'Call.wav'));
    await page.click('[data-engine="deepgram"]');
    await answerConsent(page, 'cancel');
    expect((await jobOf(page, second)).status).toBe('ready');

    // Offline: the job switches engine and runs beside the online one (offline jobs only wait for
    // each other); cancelled at once.
    await answerConsent(page, 'offline');
    const offline = await jobOf(page, second);
    expect(offline.engine).toBe('whisper-local');
    expect(offline.status).not.toBe('ready');
    await page.click('.job-progress .btn-small');
    expect(await waitForStatus(page, second, ['ready'])).toMatchObject({ engine: 'whisper-local', progress: 0 });

    await page.click('[data-engine="deepgram"]');
    await answerConsent(page, 'accept');
    expect(await jobOf(page, second)).toMatchObject({ status: 'queued', engine: 'deepgram' });
    expect(await page.$eval('.job-progress-percent', (element) => element.textContent)).toBe('');
    await page.click('.job-progress .btn-small');
    await waitForStatus(page, second, ['ready']);
    await page.waitForFunction(() => localStorage.getItem('qmr-settings')?.includes('"deepgram": "'));

    front.release();
    const done = await waitForStatus(page, first, ['done', 'error']);
    expect(done.error).toBeUndefined();
    expect(done.transcript!.engine).toBe('Whisper server (whisper-1)');
    expect(service.calls).toHaveLength(1);
    expect(front.received).toBe(1);
  });

  it('downloads a new project file on every save and keeps no path to write over', async () => {
    const id = await page.evaluate(() => {
      const store = window.__qmrTest!.jobStore;
      const done = store.getState().jobs.find((job) => job.status === 'done')!;
      store.getState().select(done.id);
      return done.id;
    });
    await page.waitForSelector('.job-actions');
    await page.keyboard.down('Control');
    await page.keyboard.press('s');
    await page.keyboard.up('Control');
    await page.waitForFunction(() => document.querySelector('.toasts')?.textContent?.includes('Transcript saved'));
    await page.click('.job-actions .btn[title="Ctrl+S"]');

    await expect.poll(() => downloaded.length, { timeout: 10_000 }).toBe(2);
    expect(downloaded.map((file) => file.name)).toEqual(['Board minutes.qmr', 'Board minutes.qmr']);
    for (const file of downloaded) {
      const project = JSON.parse(readFileSync(file.path, 'utf8'));
      expect(project).toMatchObject({ app: 'Quillmere', job: { name: 'Board minutes.wav', engine: 'server' } });
    }
    const job = await jobOf(page, id);
    expect(job.dirty).toBe(false);
    expect(job.projectPath).toBeUndefined();

    // Open transcript takes the downloaded file back as a finished job.
    const [chooser] = await Promise.all([page.waitForFileChooser(), page.click('.top-bar .btn:not(.btn-primary)')]);
    await chooser.accept([downloaded[1].path]);
    await page.waitForFunction((id) => window.__qmrTest!.jobStore.getState().selected !== id, {}, id);
    const reopened = await jobOf(page, await page.evaluate(() => window.__qmrTest!.jobStore.getState().selected!));
    expect(reopened).toMatchObject({ name: 'Board minutes.wav', status: 'done', dirty: false, engine: 'server' });
    expect(reopened.transcript).toEqual(job.transcript);
    expect(await page.$('.job-actions')).not.toBeNull();
  });

  it('translates into English through the own server and names the language spoken', async () => {
    const translations = await startOpenAiService({ path: '/v1/audio/translations', models: ['whisper-1'] });
    const translationsFront = await startCorsFront(translations.url);
    try {
      await page.evaluate((serverUrl) => window.__qmrTest!.settingsStore.getState().set({ serverUrl }), `${translationsFront.url}/v1`);
      copyFileSync(join(files, 'Call.wav'), join(files, 'Lecture.wav'));
      const id = await addFile(page, join(files, 'Lecture.wav'));
      await page.click('[data-engine="server"]');
      await page.select('.job-setup-fields .job-field:first-child select', 'fr');
      await page.select('.job-setup-fields .job-field:last-child select', 'translate');
      await page.click('.job-setup .job-go');

      const done = await waitForStatus(page, id, ['done', 'error']);
      expect(done.error).toBeUndefined();
      expect(done.transcript).toMatchObject({ engine: 'Whisper server (whisper-1) → English', language: 'en', sourceLanguage: 'fr' });
      expect(translations.calls[0].fields.map(([name]) => name)).toEqual(['model', 'response_format', 'temperature']);
      await page.waitForSelector('.job-actions');
      expect(await page.$eval('.job-facts', (element) => element.textContent)).toMatch(/ · Original language: French$/);
    } finally {
      await Promise.all([translationsFront.close(), translations.close()]);
    }
  });
});
