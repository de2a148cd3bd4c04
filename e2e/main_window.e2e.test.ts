import { existsSync, mkdirSync, mkdtempSync, readdirSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import type { Page } from 'puppeteer-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { projectText } from './project_fixture';
import { launchApp, type RunningApp } from './launch_app';
import { dialogLog, queueDialogAnswers } from './test_dialogs';

function sidebarItems(page: Page): Promise<{ name: string; sub: string; selected: boolean }[]> {
  return page.$$eval('.job-item', (items) =>
    items.map((item) => ({
      name: item.querySelector('.job-name')?.textContent ?? '',
      sub: item.querySelector('.job-sub')?.textContent ?? '',
      selected: item.classList.contains('selected'),
    })),
  );
}

function toastTexts(page: Page): Promise<string[]> {
  return page.$$eval('.toast', (toasts) => toasts.map((toast) => toast.textContent ?? ''));
}

/** Makes the job's transcript unsaved, as an edit in the editor would. */
function editTranscript(page: Page, name: string): Promise<void> {
  return page.evaluate((name) => {
    const store = window.__qmrTest!.jobStore;
    const job = store.getState().jobs.find((candidate) => candidate.name === name)!;
    store.getState().editTranscript(job.id, (transcript) => ({
      ...transcript,
      segments: transcript.segments.map((segment) => ({ ...segment, text: `${segment.text} (edited)` })),
    }));
  }, name);
}

/** The finished recovery copies (a copy still being written is a temporary sibling ending in ".tmp"). */
function recoveryCopies(app: RunningApp): string[] {
  const folder = join(app.dataDir, 'recovery');
  return existsSync(folder) ? readdirSync(folder).filter((name) => name.endsWith('.qmr')) : [];
}

describe('the main window in the desktop app', () => {
  let app: RunningApp;
  let home: string;
  let files: string;
  let dialogs: string;

  beforeAll(async () => {
    // One HOME for every start of this file, so that a second start finds what the first left.
    home = mkdtempSync(join(tmpdir(), 'qmr-main-'));
    files = join(home, 'files');
    mkdirSync(files);
    dialogs = join(home, 'dialogs.jsonl');
    writeFileSync(join(files, 'interview.mp3'), Buffer.alloc(2048));
    writeFileSync(join(files, 'lecture.wav'), Buffer.alloc(1000));
    writeFileSync(join(files, 'notes.qmr'), projectText('notes.mp3', 'Hello there'));
    writeFileSync(join(files, 'broken.qmr'), '{"app": "Quillmere", "job": ');
    app = await launchApp({ home, env: { QMR_TEST_HOOKS: '1', QMR_TEST_DIALOGS: dialogs } });
  });
  afterAll(async () => {
    await app?.close();
    rmSync(home, { recursive: true, force: true });
  });

  it('shows the welcome drop zone and an empty list before any file is added', async () => {
    expect(await app.page.$eval('.sidebar-empty', (element) => element.textContent)).toBe('No files yet. Add an audio file to start.');
    expect(await app.page.$eval('.drop-title', (element) => element.textContent)).toBe('Drop an audio or video file here');
    const tooltips = await app.page.$$eval('.top-bar button', (buttons) => buttons.map((button) => button.title));
    expect(tooltips).toEqual(['Ctrl+O', 'Ctrl+⇧O', 'Settings (Ctrl+,)']);
  });

  it('adds two files chosen in the native dialog, selecting the first', async () => {
    queueDialogAnswers(dialogs, [{ kind: 'open', paths: [join(files, 'interview.mp3'), join(files, 'lecture.wav')] }]);
    await app.page.click('.top-bar .btn-primary');
    await app.page.waitForFunction(() => document.querySelectorAll('.job-item').length === 2);
    expect(await sidebarItems(app.page)).toEqual([
      { name: 'interview.mp3', sub: '2.0 KB', selected: true },
      { name: 'lecture.wav', sub: '1000 B', selected: false },
    ]);
    const [request] = dialogLog(dialogs);
    expect(request).toMatchObject({ kind: 'open', multiple: true });
    expect(request.filters?.map((filter) => filter.name)).toEqual(['Audio and video', 'All files']);
    expect(await app.page.$eval('.transcribe-all', (button) => button.textContent)).toBe('Transcribe all (2)');
  });

  it('opens dropped files: media in one batch, projects one by one, a broken project with one error toast', async () => {
    await app.page.evaluate(
      (paths) => window.__qmrTest!.openPaths(paths),
      [join(files, 'interview.mp3'), join(files, 'broken.qmr'), join(files, 'notes.qmr')],
    );
    await app.page.waitForFunction(() => document.querySelectorAll('.job-item').length === 4);
    const names = (await sidebarItems(app.page)).map((item) => item.name);
    expect(names).toEqual(['interview.mp3', 'lecture.wav', 'interview.mp3', 'notes.mp3']);
    const toasts = await toastTexts(app.page);
    expect(toasts).toHaveLength(1);
    expect(toasts[0]).toMatch(/^Could not open the transcript: /);
  });

  it('answers the keys also when the letter comes in capitals', async () => {
    const before = dialogLog(dialogs).length;
    await app.page.keyboard.down('Control');
    await app.page.keyboard.down('Shift');
    await app.page.keyboard.press('KeyO');
    await app.page.keyboard.up('Shift');
    // Caps Lock: a capital letter without Shift is still Ctrl+O.
    await app.page.keyboard.press('O');
    await app.page.keyboard.press('Comma');
    await app.page.keyboard.up('Control');
    await expect.poll(() => dialogLog(dialogs).length).toBe(before + 2);
    const [openProject, addFiles] = dialogLog(dialogs).slice(before);
    expect(openProject.filters?.map((filter) => filter.name)).toEqual(['Transcripts and subtitles', 'Quillmere transcript', 'Subtitles (SRT, WebVTT)']);
    expect(addFiles.filters?.map((filter) => filter.name)).toEqual(['Audio and video', 'All files']);
    await app.page.waitForSelector('.settings-dialog[role="dialog"]');
    expect(await app.page.evaluate(() => window.__qmrTest!.windowStore.getState().settingsTab)).toBe('general');
    await app.page.keyboard.press('Escape');
    await app.page.waitForFunction(() => document.querySelector('.settings-dialog') === null);
  });

  it('removes an unsaved job only when the user agrees', async () => {
    await editTranscript(app.page, 'notes.mp3');
    await app.page.waitForFunction(() => [...document.querySelectorAll('.job-name')].some((name) => name.textContent === 'notes.mp3 •'));
    const removeNotes = async () => {
      const items = await app.page.$$('.job-item');
      await items[3].hover();
      await (await items[3].$('.job-remove'))!.click();
    };

    queueDialogAnswers(dialogs, [{ kind: 'confirm', accept: false }]);
    await removeNotes();
    await expect.poll(() => dialogLog(dialogs).at(-1)?.message).toBe('“notes.mp3” has unsaved changes. Remove it anyway?');
    expect((await sidebarItems(app.page)).map((item) => item.name)).toContain('notes.mp3 •');

    queueDialogAnswers(dialogs, [{ kind: 'confirm', accept: true }]);
    await removeNotes();
    await app.page.waitForFunction(() => document.querySelectorAll('.job-item').length === 3);
  });

  it('keeps a recovery copy of unsaved work that survives a killed process and is offered back', async () => {
    await app.page.evaluate((paths) => window.__qmrTest!.openPaths(paths), [join(files, 'notes.qmr')]);
    await app.page.waitForFunction(() => document.querySelectorAll('.job-item').length === 4);
    await editTranscript(app.page, 'notes.mp3');
    await expect.poll(() => recoveryCopies(app), { timeout: 10_000 }).toHaveLength(1);

    app.process.kill('SIGKILL');
    await app.exited;
    app = await launchApp({ home: app.home, env: { QMR_TEST_HOOKS: '1', QMR_TEST_DIALOGS: dialogs } });
    await app.page.waitForSelector('.recovery-list');
    expect(await app.page.$eval('.recovery-list', (list) => list.textContent)).toBe('notes.mp3');
    await app.page.click('.dialog-footer .btn-primary');
    await app.page.waitForFunction(() => document.querySelectorAll('.job-item').length === 1);
    expect((await sidebarItems(app.page))[0].name).toBe('notes.mp3 •');
    const text = await app.page.evaluate(() => window.__qmrTest!.jobStore.getState().jobs[0].transcript!.segments[0].text);
    expect(text).toBe('Hello there (edited)');
  });

  it('ends at once on a termination signal, keeping the recovery copy instead of asking', async () => {
    const asked = dialogLog(dialogs).length;
    app.process.kill('SIGTERM');
    expect(await app.exited).toBe(0);
    expect(dialogLog(dialogs)).toHaveLength(asked);
    expect(recoveryCopies(app)).toHaveLength(1);

    app = await launchApp({ home: app.home, env: { QMR_TEST_HOOKS: '1', QMR_TEST_DIALOGS: dialogs } });
    await app.page.waitForSelector('.recovery-list');
    await app.page.click('.dialog-footer .btn-primary');
    await app.page.waitForFunction(() => document.querySelectorAll('.job-item').length === 1);
  });

  it('asks before closing with unsaved work, stays open on no, and discards the copies on yes', async () => {
    queueDialogAnswers(dialogs, [{ kind: 'confirm', accept: false }]);
    await app.page.evaluate(() => window.close());
    await expect.poll(() => dialogLog(dialogs).at(-1)?.message).toBe('Some transcripts have unsaved changes. Close Quillmere anyway?');
    expect(await app.page.evaluate(() => document.querySelectorAll('.job-item').length)).toBe(1);

    queueDialogAnswers(dialogs, [{ kind: 'confirm', accept: true }]);
    await app.page.evaluate(() => window.close()).catch(() => undefined);
    expect(await app.exited).toBe(0);
    expect(recoveryCopies(app)).toEqual([]);
  });
});
