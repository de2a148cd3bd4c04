/**
 * Nothing blanks the window: a settings file damaged by hand or by another program opens every
 * screen as if the damaged values were absent, and a part of the window that fails all the same
 * says so in its place while the other parts, every job and the recovery copies stay.
 */
import { existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import type { Page } from 'puppeteer-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { Transcript } from '../ui/documents/transcript';
import type { Job } from '../ui/transcription/job';
import { dataDirIn, launchApp, type RunningApp } from './launch_app';
import { chooseTab, openSettingsWithGear } from './settings_screen';

/** Every kind of value a key does not expect: a map for a list, text for a map, numbers for texts… */
const DAMAGED = {
  uiLang: 7,
  theme: ['dark'],
  engine: null,
  audioLang: {},
  exportFormat: 12,
  exportTimestamps: 'no',
  exportSpeakers: 0,
  exportParagraphs: 'yes',
  consent: ['groq'],
  exportDest: { id: 'local' },
  cloudFolderName: 3,
  customFolders: { path: '/srv/share' },
  webdav: 'https://dav.example.org',
};

const transcript: Transcript = {
  segments: [{ id: 's1', start: 0, end: 2, text: 'Kept safe.' }],
  duration: 2,
  engine: 'Deepgram',
  language: 'en',
  speakers: {},
  createdAt: '2025-01-01T00:00:00.000Z',
};

const failures = (page: Page) => page.$$eval('.screen-failure', (found) => found.map((element) => element.textContent ?? ''));

describe('a damaged settings file and a failing part of the window', () => {
  let home: string;
  let app: RunningApp;

  beforeAll(async () => {
    home = mkdtempSync(join(tmpdir(), 'qmr-damaged-'));
    mkdirSync(dataDirIn(home), { recursive: true });
    writeFileSync(join(dataDirIn(home), 'settings.json'), JSON.stringify(DAMAGED, null, 2));
    app = await launchApp({ home, env: { QMR_TEST_HOOKS: '1' } });
    await app.page.setViewport({ width: 1280, height: 820 });
  });
  afterAll(async () => {
    await app?.close();
    rmSync(home, { recursive: true, force: true });
  });

  it('opens every screen, reading the damaged values as absent, and leaves the file as it was', async () => {
    const { page } = app;
    expect(await page.evaluate(() => document.documentElement.getAttribute('data-theme'))).toBeNull();
    await openSettingsWithGear(page);
    for (const tab of ['General', 'Engines', 'Cloud', 'Languages', 'About']) {
      await chooseTab(page, tab);
      expect(await failures(page)).toEqual([]);
      if (tab === 'Cloud') expect(await page.$eval('.cloud-tab', (shown) => shown.textContent)).not.toContain('/srv/share');
    }
    await page.keyboard.press('Escape');

    await page.evaluate((transcript) => {
      const job: Job = { id: 'saved', name: 'talk.wav', size: 1, mime: 'audio/wav', status: 'done', progress: 100, engine: 'deepgram', language: 'en', transcript };
      window.__qmrTest!.jobStore.getState().addJobs([job]);
    }, transcript);
    await page.waitForSelector('.transcript-editor');
    await page.keyboard.down('Control');
    await page.keyboard.press('e');
    await page.keyboard.up('Control');
    await page.waitForSelector('.export-dialog .export-main:not([disabled])');
    expect(await page.$eval('.export-main', (button) => button.textContent)).toBe('Save DOCX');
    expect(await failures(page)).toEqual([]);
    await page.keyboard.press('Escape');

    expect(JSON.parse(readFileSync(join(dataDirIn(home), 'settings.json'), 'utf8'))).toEqual(DAMAGED);
  });

  it('shows what failed in its place, keeps every job and its recovery copy, and draws the part again on request', async () => {
    const { page } = app;
    // An unsaved edit: its recovery copy is written once the edits pause.
    await page.evaluate(() => window.__qmrTest!.jobStore.getState().editTranscript('saved', (old) => ({ ...old, segments: [{ ...old.segments[0], text: 'Edited.' }] })));
    const copy = join(dataDirIn(home), 'recovery', 'saved.qmr');

    // A job whose transcript came out malformed (from an engine or a file this version misreads).
    await page.evaluate(() => {
      const broken = { id: 'broken', name: 'broken.wav', size: 1, mime: 'audio/wav', status: 'done', progress: 100, engine: 'deepgram', language: 'en' };
      window.__qmrTest!.jobStore.getState().addJobs([{ ...broken, transcript: { segments: [{ id: 'x', start: 0, end: 1 }] } } as unknown as Job]);
    });
    await page.waitForSelector('.main-body .screen-failure');
    const [shown] = await failures(page);
    expect(shown).toContain('This part of the window stopped working.');
    expect(shown).toContain('Your files and unsaved transcripts are kept.');
    expect(await page.$$eval('.job-select', (items) => items.map((item) => (item as HTMLElement).dataset.jobId))).toEqual(['saved', 'broken']);
    await expect.poll(() => existsSync(copy), { timeout: 10_000 }).toBe(true);
    expect(readFileSync(copy, 'utf8')).toContain('Edited.');

    // Drawn again, it fails again; the top bar and the job list go on working.
    await page.click('.screen-failure button');
    await page.waitForSelector('.main-body .screen-failure');
    await page.click('.job-select[data-job-id="saved"]');
    await page.waitForSelector('.transcript-editor');
    expect(await failures(page)).toEqual([]);
    expect(await page.$eval('.segment-row textarea', (area) => (area as HTMLTextAreaElement).value)).toBe('Edited.');
  });
});
