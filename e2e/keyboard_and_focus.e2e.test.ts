/**
 * The keyboard and the focus in the real app, as a keyboard user meets them: dialogs that stack
 * (one at a time from the keyboard, Escape and Tab for the top one only), a player that moves only
 * when the user moves into a row, and a focus that lands somewhere sensible when what held it goes.
 */
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import type { KeyInput, Page } from 'puppeteer-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { Segment } from '../ui/documents/transcript';
import type { Job } from '../ui/transcription/job';
import { startAssemblyAiService, type AssemblyAiService } from '../ui/transcription/testing/fake_services';
import { spokenWav, type SpokenFile } from './audio_fixtures';
import { launchApp, type RunningApp } from './launch_app';
import { dialogLog } from './test_dialogs';
import { showTranscript, transcriptOf } from './transcript_editor';

const SPEECH =
  'Hello there. General Kenobi. You are a bold one. The price is five dollars and fifty cents. ' +
  'Back to you, price watchers. That is all for today, thank you for listening.';

const seg = (id: string, start: number, end: number, text: string, speaker: string): Segment => ({ id, start, end, text, speaker });
const dialogue = () =>
  transcriptOf([
    seg('s1', 0, 2, 'Hello there.', 'A'),
    seg('s2', 2.5, 4, 'General Kenobi.', 'B'),
    seg('s3', 4, 6.5, 'You are a bold one.', 'A'),
    seg('s4', 6.5, 9, 'The price is five fifty.', 'B'),
    seg('s5', 9, 13, 'Back to you, price watchers.', 'A'),
  ]);

async function chord(page: Page, keys: KeyInput[], key: KeyInput): Promise<void> {
  for (const held of keys) await page.keyboard.down(held);
  await page.keyboard.press(key);
  for (const held of [...keys].reverse()) await page.keyboard.up(held);
}

const pause = (ms: number) => new Promise((resolve) => setTimeout(resolve, ms));

/** Where the focus is: the closest of a few landmarks, for messages that read well. */
function focusIn(page: Page, selector: string): Promise<boolean> {
  return page.evaluate((selector) => document.activeElement?.closest(selector) != null, selector);
}

function playerTime(page: Page): Promise<number> {
  return page.evaluate(() => document.querySelector('audio')!.currentTime);
}

const openDialogs = (page: Page) =>
  page.$$eval('[role="dialog"]', (dialogs) => dialogs.map((dialog) => (dialog as HTMLElement).className.replace('dialog-panel', '').trim()));

describe('keyboard and focus in the desktop app', () => {
  let dir: string;
  let speech: SpokenFile;
  let assembly: AssemblyAiService;
  let app: RunningApp;
  let dialogs: string;

  beforeAll(async () => {
    dir = mkdtempSync(join(tmpdir(), 'qmr-keys-'));
    speech = spokenWav(dir, 'talk', SPEECH);
    // A transcript that never finishes, so that a run is still going when the user cancels it.
    assembly = await startAssemblyAiService({ key: 'aai-e2e-key', statuses: ['queued', 'processing'] });
    dialogs = join(dir, 'dialogs.jsonl');
    app = await launchApp({ env: { QMR_TEST_HOOKS: '1', QMR_TEST_DIALOGS: dialogs, QMR_API_ASSEMBLYAI: assembly.url } });
    await app.page.setViewport({ width: 1280, height: 820 });
    await app.page.evaluate(() =>
      window.__qmrTest!.settingsStore.getState().set({ assemblyaiKey: 'aai-e2e-key', consent: { assemblyai: new Date().toISOString() } }),
    );
  });
  afterAll(async () => {
    expect(await app?.close()).toBe(0);
    await assembly?.close();
    rmSync(dir, { recursive: true, force: true });
  });

  it('opens no dialog over another from the keyboard, but saves over the export dialog, and Escape closes only the top one', async () => {
    const { page } = app;
    await showTranscript(page, dialogue(), { path: speech.path });
    await page.click('.segment-row[data-id="s1"] textarea');

    await chord(page, ['Control'], 'e');
    await page.waitForSelector('.export-dialog');
    await chord(page, ['Control'], ',');
    await chord(page, ['Control'], 'o');
    await chord(page, ['Control'], 's');
    await pause(300);
    expect(await openDialogs(page)).toEqual(['dialog-wide export-dialog']);
    expect(dialogLog(dialogs).map((request) => request.kind)).toEqual(['save']);

    await page.keyboard.press('Escape');
    await page.waitForFunction(() => !document.querySelector('[role="dialog"]'));
    expect(await focusIn(page, '.segment-row[data-id="s1"]')).toBe(true);

    await chord(page, ['Control'], ',');
    await page.waitForSelector('.settings-dialog');
    await chord(page, ['Control'], 'e');
    await chord(page, ['Control'], 's');
    await pause(300);
    expect(await openDialogs(page)).toEqual(['dialog-wide settings-dialog']);
    expect(dialogLog(dialogs)).toHaveLength(1);
    await page.keyboard.press('Escape');
    await page.waitForFunction(() => !document.querySelector('[role="dialog"]'));

    // A run that needs the upload warning starts while the export dialog is open (as a job added
    // with automatic start would): the warning stacks on top, and holds Escape and Tab.
    await chord(page, ['Control'], 'e');
    await page.waitForSelector('.export-dialog');
    await page.evaluate(() => {
      const store = window.__qmrTest!.jobStore;
      const extra: Job = { id: 'needs-consent', name: 'call.wav', size: 1, mime: 'audio/wav', status: 'ready', progress: 0, engine: 'groq', language: 'en' };
      store.setState({ jobs: [...store.getState().jobs, extra] });
      void store.getState().start('needs-consent');
    });
    await page.waitForSelector('.consent-dialog');
    expect(
      await page.evaluate(() => {
        const box = document.querySelector('.consent-dialog')!.getBoundingClientRect();
        return document.elementFromPoint(box.left + box.width / 2, box.top + 20)?.closest('.consent-dialog') != null;
      }),
    ).toBe(true);
    for (let step = 0; step < 6; step++) {
      await page.keyboard.press('Tab');
      expect(await focusIn(page, '.consent-dialog')).toBe(true);
    }
    await page.keyboard.press('Escape');
    await pause(200);
    expect(await openDialogs(page)).toEqual(['dialog-wide export-dialog', 'consent-dialog']);

    await page.click('.consent-dialog .dialog-footer .btn:first-child');
    await page.waitForFunction(() => !document.querySelector('.consent-dialog'));
    expect(await focusIn(page, '.export-dialog')).toBe(true);
    await page.keyboard.press('Escape');
    await page.waitForFunction(() => !document.querySelector('[role="dialog"]'));
    await page.evaluate(() => window.__qmrTest!.jobStore.getState().remove('needs-consent'));
  });

  it('moves the player when the user moves into a row, not when the window or a dialog gives the focus back', async () => {
    const { page } = app;
    await showTranscript(page, dialogue(), { path: speech.path });
    await page.waitForFunction(() => (document.querySelector('audio')?.readyState ?? 0) >= 1, { timeout: 30_000 });

    await page.click('.player-play');
    await page.waitForFunction(() => document.querySelector('audio')!.currentTime > 2.6, { timeout: 15_000 });
    await page.click('.segment-row[data-id="s1"] textarea');
    expect(await playerTime(page)).toBeLessThan(1);
    await page.waitForFunction(() => document.querySelector('audio')!.currentTime > 1.5, { timeout: 15_000 });

    // The window goes to the back and comes to the front again: the text area gets the focus back by itself.
    await page.evaluate(() => {
      const area = document.activeElement as HTMLTextAreaElement;
      area.blur();
      window.dispatchEvent(new FocusEvent('blur'));
      window.dispatchEvent(new FocusEvent('focus'));
      area.focus();
    });
    expect(await playerTime(page)).toBeGreaterThan(1.5);

    // A dialog opened from the text and closed again hands the focus back the same way.
    await chord(page, ['Control'], 'e');
    await page.waitForSelector('.export-dialog');
    const beforeClosing = await playerTime(page);
    await page.keyboard.press('Escape');
    await page.waitForFunction(() => !document.querySelector('[role="dialog"]'));
    expect(await focusIn(page, '.segment-row[data-id="s1"]')).toBe(true);
    expect(await playerTime(page)).toBeGreaterThanOrEqual(beforeClosing);
    await page.evaluate(() => document.querySelector('audio')!.pause());

    // Tab into a row, and the arrow keys from one row into the next, move the player there.
    await page.focus('.segment-row[data-id="s2"] .segment-speaker');
    await page.keyboard.press('Tab');
    expect(await focusIn(page, '.segment-row[data-id="s2"]')).toBe(true);
    await expect.poll(() => playerTime(page)).toBeCloseTo(2.5, 1);
    await page.keyboard.press('End');
    await page.keyboard.press('ArrowDown');
    await page.waitForFunction(() => document.activeElement?.closest('.segment-row')?.getAttribute('data-id') === 's3');
    expect(await page.evaluate(() => (document.activeElement as HTMLTextAreaElement).selectionStart)).toBe(0);
    await expect.poll(() => playerTime(page)).toBeCloseTo(4, 1);
    await page.keyboard.press('ArrowUp');
    await page.waitForFunction(() => document.activeElement?.closest('.segment-row')?.getAttribute('data-id') === 's2');
    expect(await page.evaluate(() => (document.activeElement as HTMLTextAreaElement).selectionStart)).toBe('General Kenobi.'.length);
    await expect.poll(() => playerTime(page)).toBeCloseTo(2.5, 1);
  });

  it('hands the focus on after a row is deleted or a job removed, and shows the bin of a job reached by Tab', async () => {
    const { page } = app;
    const id = await showTranscript(page, dialogue(), { path: speech.path });
    const rowWithFocus = () => page.evaluate(() => document.activeElement?.closest('.segment-row')?.getAttribute('data-id'));

    await page.click('.segment-row[data-id="s2"] textarea');
    await page.keyboard.press('Tab');
    await page.keyboard.press('Tab');
    expect(await page.evaluate(() => document.activeElement?.getAttribute('aria-label'))).toBe('Delete segment');
    await page.keyboard.press('Enter');
    await page.waitForFunction(() => !document.querySelector('.segment-row[data-id="s2"]'));
    await page.waitForFunction(() => document.activeElement?.closest('.segment-row')?.getAttribute('data-id') === 's3');

    // The last row has no row after it: the focus goes to the one before.
    await page.focus('.segment-row[data-id="s5"] .segment-delete');
    await page.keyboard.press('Enter');
    await page.waitForFunction(() => !document.querySelector('.segment-row[data-id="s5"]'));
    await expect.poll(rowWithFocus).toBe('s4');

    // Jobs: the bin of a job that is neither hovered nor selected is one Tab away, and shows when reached.
    await page.evaluate((id) => {
      const store = window.__qmrTest!.jobStore;
      const plain = (name: string): Job => ({ id: name, name: `${name}.wav`, size: 1, mime: 'audio/wav', status: 'ready', progress: 0, engine: 'whisper-local', language: 'en' });
      store.setState({ jobs: [plain('first'), ...store.getState().jobs, plain('last')], selected: id });
    }, id);
    await page.focus('.job-select[data-job-id="first"]');
    await page.keyboard.press('Tab');
    expect(await page.evaluate(() => document.activeElement?.getAttribute('aria-label'))).toBe('Remove from list: first.wav');
    expect(await page.evaluate(() => getComputedStyle(document.activeElement!).opacity)).toBe('1');
    await page.keyboard.press('Enter');
    await page.waitForFunction(() => !document.querySelector('.job-select[data-job-id="first"]'));
    expect(await page.evaluate(() => (document.activeElement as HTMLElement).dataset.jobId)).toBe(id);

    await page.focus('.job-select[data-job-id="last"]');
    await page.keyboard.press('Tab');
    await page.keyboard.press('Enter');
    await page.waitForFunction(() => !document.querySelector('.job-select[data-job-id="last"]'));
    expect(await page.evaluate(() => (document.activeElement as HTMLElement).dataset.jobId)).toBe(id);
  });

  it('puts the focus on Cancel once a run starts, and back on Transcribe once it is cancelled', async () => {
    const { page } = app;
    await page.evaluate((path) => {
      const store = window.__qmrTest!.jobStore;
      for (const job of store.getState().jobs) store.getState().remove(job.id);
      return window.__qmrTest!.openPaths([path]);
    }, speech.path);
    await page.waitForSelector('.job-setup');
    await page.click('[data-engine="assemblyai"]');
    await page.focus('.job-setup .job-go');
    await page.keyboard.press('Enter');
    await page.waitForSelector('.job-progress .job-cancel');
    await page.waitForFunction(() => document.activeElement?.classList.contains('job-cancel'));

    await page.keyboard.press('Enter');
    await page.waitForSelector('.job-setup .job-go', { timeout: 30_000 });
    await page.waitForFunction(() => document.activeElement?.classList.contains('job-go'));
  });
});
