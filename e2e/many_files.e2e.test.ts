/**
 * A folder of recordings in the real app: "Transcribe all" runs the own-server jobs side by side
 * within "Online jobs at once", and "Export all" (the button and Ctrl+Shift+E) writes one file per
 * job to a chosen folder and to a real WebDAV server without overwriting, and lists what failed.
 */
import { copyFileSync, mkdirSync, mkdtempSync, readFileSync, readdirSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import type { Page } from 'puppeteer-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { startWebDavServer, type WebDavServer } from '../ui/documents/cloud/testing/webdav_server';
import { startOpenAiService } from '../ui/transcription/testing/fake_services';
import type { Job } from '../ui/transcription/job';
import { spokenWav } from './audio_fixtures';
import { launchApp, type RunningApp } from './launch_app';
import { dialogLog, queueDialogAnswers } from './test_dialogs';

const SPOKEN = 'Each recording of the course is ready.';
/** Two files share a name, and the export folder already holds a file of a third. */
const FILES = ['a/Talk.wav', 'b/Talk.wav', 'Interview.wav', 'Lecture.wav', 'Panel.wav'];

const jobs = (page: Page): Promise<Job[]> => page.evaluate(() => window.__qmrTest!.jobStore.getState().jobs);
const setSettings = (page: Page, patch: Record<string, unknown>) =>
  page.evaluate((patch) => window.__qmrTest!.settingsStore.getState().set(patch), patch);
const text = (page: Page, selector: string) => page.$eval(selector, (element) => element.textContent ?? '');

async function pressCtrlShift(page: Page, key: string): Promise<void> {
  await page.keyboard.down('Control');
  await page.keyboard.down('Shift');
  await page.keyboard.press(key as 'KeyE');
  await page.keyboard.up('Shift');
  await page.keyboard.up('Control');
}

/** Presses the batch dialog's main button and waits for its toast. */
async function runBatch(page: Page): Promise<string> {
  await page.$$eval('.toast', (toasts) => toasts.forEach((toast) => toast.setAttribute('data-seen', '')));
  await page.focus('.export-main');
  await page.keyboard.press('Enter');
  const toast = await page.waitForFunction(() => document.querySelector('.toast:not([data-seen])')?.textContent, { timeout: 30_000 });
  return String(await toast.jsonValue());
}

describe('many files at once in the desktop app', () => {
  let dir: string;
  let out: string;
  let dialogs: string;
  let dav: WebDavServer;
  let readOnlyDav: WebDavServer;
  let server: Awaited<ReturnType<typeof startOpenAiService>>;
  let app: RunningApp;

  beforeAll(async () => {
    dir = mkdtempSync(join(tmpdir(), 'qmr-many-'));
    out = join(dir, 'out');
    mkdirSync(out);
    writeFileSync(join(out, 'Interview.txt'), 'kept as it was');
    const speech = spokenWav(dir, 'speech', SPOKEN).path;
    for (const file of FILES) {
      mkdirSync(join(dir, file, '..'), { recursive: true });
      copyFileSync(speech, join(dir, file));
    }
    dialogs = join(dir, 'dialogs.jsonl');
    writeFileSync(dialogs, '');
    // Each answer takes a while, as on a busy server, so that the jobs overlap.
    server = await startOpenAiService({ path: '/v1/audio/transcriptions', models: ['whisper-1'], answerAfterMs: 1500 });
    [dav, readOnlyDav] = await Promise.all([startWebDavServer(), startWebDavServer({ readOnly: true })]);
    app = await launchApp({ env: { QMR_TEST_HOOKS: '1', QMR_TEST_DIALOGS: dialogs } });
    await app.page.setViewport({ width: 1280, height: 820 });
    await setSettings(app.page, { engine: 'server', serverUrl: `${server.url}/v1`, serverModel: 'whisper-1', onlineJobs: 2 });
  }, 60_000);

  afterAll(async () => {
    expect(await app?.close()).toBe(0);
    await Promise.all([server?.close(), dav?.stop(), readOnlyDav?.stop()]);
    rmSync(dir, { recursive: true, force: true });
  });

  it('"Transcribe all" on five files with a limit of 2 never has more than 2 requests open and finishes all', async () => {
    const { page } = app;
    queueDialogAnswers(dialogs, [{ kind: 'open', paths: FILES.map((file) => join(dir, file)) }]);
    await page.click('.top-bar .btn-primary');
    await page.waitForSelector('.transcribe-all');
    expect(await text(page, '.transcribe-all')).toBe('Transcribe all (5)');
    await page.click('.transcribe-all');
    await page.waitForFunction(() => window.__qmrTest!.jobStore.getState().jobs.every((job) => job.status === 'done' || job.status === 'error'), {
      timeout: 90_000,
    });
    expect((await jobs(page)).map((job) => [job.name, job.status, job.error])).toEqual(
      ['Talk.wav', 'Talk.wav', 'Interview.wav', 'Lecture.wav', 'Panel.wav'].map((name) => [name, 'done', undefined]),
    );
    expect(server.calls).toHaveLength(5);
    expect(server.mostOpen()).toBe(2);
  }, 120_000);

  it('"Export all" asks for a folder once and writes one file per job, numbering names that are taken', async () => {
    const { page } = app;
    await setSettings(page, { exportFormat: 'txt', exportDest: 'local' });
    await page.waitForSelector('.export-all');
    expect(await text(page, '.export-all')).toBe('Export all (5)');
    await page.click('.export-all');
    await page.waitForSelector('.export-dialog .destination-grid');
    expect(await text(page, '.export-dialog .dialog-title')).toBe('Export 5 transcripts');
    expect(await text(page, '.export-main')).toBe('Export 5 files as TXT');
    // A PDF needs the print dialog for each document: a batch does not offer it.
    expect(await page.$('.export-dialog [data-format="pdf"]')).toBeNull();

    const before = dialogLog(dialogs).length;
    queueDialogAnswers(dialogs, [{ kind: 'folder', path: out }]);
    expect(await runBatch(page)).toBe('Exported 5 files');
    expect(dialogLog(dialogs).slice(before).map((request) => request.kind)).toEqual(['folder']);
    await page.waitForFunction(() => !document.querySelector('.export-dialog'));
    expect(readdirSync(out).sort()).toEqual(['Interview (2).txt', 'Interview.txt', 'Lecture.txt', 'Panel.txt', 'Talk (2).txt', 'Talk.txt']);
    expect(readFileSync(join(out, 'Interview.txt'), 'utf8')).toBe('kept as it was');
    // Jobs run side by side, so which answer of the service each got is a matter of timing.
    expect(readFileSync(join(out, 'Talk (2).txt'), 'utf8')).toMatch(/Piece \d begins\./);
    // Exporting saves no project: every job stays unsaved.
    expect((await jobs(page)).every((job) => job.dirty === true)).toBe(true);
  });

  it('Ctrl+Shift+E exports all to WebDAV; a server that refuses gets a list of each job with its reason', async () => {
    const { page } = app;
    await setSettings(page, {
      exportFormat: 'srt',
      exportDest: 'webdav',
      webdav: { label: 'Team', url: dav.url, user: dav.user, password: dav.password },
    });
    await pressCtrlShift(page, 'KeyE');
    await page.waitForSelector('.export-dialog .destination-grid');
    expect(await text(page, '.export-main')).toBe('Export 5 files as SRT');
    expect(await runBatch(page)).toBe('Exported 5 files');
    expect(readdirSync(join(dav.root, 'Quillmere')).sort()).toEqual([
      'Interview.srt',
      'Lecture.srt',
      'Panel.srt',
      'Talk (2).srt',
      'Talk.srt',
    ]);

    await setSettings(page, { webdav: { label: 'Archive', url: readOnlyDav.url, user: readOnlyDav.user, password: readOnlyDav.password } });
    await pressCtrlShift(page, 'KeyE');
    await page.waitForSelector('.export-dialog .destination-grid');
    await page.focus('.export-main');
    await page.keyboard.press('Enter');
    await page.waitForSelector('.export-failures');
    expect(await text(page, '.export-dialog .dialog-title')).toBe('Not exported');
    const failures = await page.$$eval('.export-failures li', (items) => items.map((item) => item.textContent ?? ''));
    expect(failures).toHaveLength(5);
    expect(failures[0]).toMatch(/^Talk\.wav: .+/);
    await page.keyboard.press('Escape');
    await page.waitForFunction(() => !document.querySelector('.export-dialog'));
  });
});
