/**
 * The own-server engine against a real OpenAI-compatible server: whisper.cpp's whisper-server, built
 * from the same pinned source as the offline engine, with a synthetic tiny model. A user points the
 * settings at it, adds a spoken file and transcribes it, as WAV and as FLAC; the command line sends
 * two files with parallel jobs and requests; a translation, which that server has no path for, and a
 * file it cannot read fail with the server's own answers.
 */
import { execFileSync, spawn } from 'node:child_process';
import { copyFileSync, mkdirSync, mkdtempSync, readFileSync, readdirSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import type { Page } from 'puppeteer-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { SegmentPart } from '../ui/documents';
import type { Job } from '../ui/transcription/job';
import { spokenWav, type SpokenFile } from './audio_fixtures';
import { appEnvironment, appPath, launchApp, type RunningApp } from './launch_app';
import { chooseTab, field, openSettingsWithGear } from './settings_screen';
import { syntheticGgml } from './synthetic_whisper/ggml_model';
import { queueDialogAnswers } from './test_dialogs';
import { startWhisperServer, type WhisperServer } from './whisper_server';

const SPOKEN = 'The committee met on Tuesday to review the budget.';

interface ServerSegment {
  start: number;
  end: number;
  text: string;
}

/** What the server itself answers for the file, sent as the app sends it: 16 kHz mono 16-bit WAV. */
async function serverAnswer(server: WhisperServer, speech: string, dir: string): Promise<{ segments: ServerSegment[]; language: string }> {
  const wav = join(dir, 'direct.wav');
  execFileSync('ffmpeg', ['-v', 'error', '-y', '-i', speech, '-ar', '16000', '-ac', '1', '-c:a', 'pcm_s16le', wav]);
  const form = new FormData();
  form.append('model', 'whisper-1');
  form.append('response_format', 'verbose_json');
  form.append('file', new Blob([readFileSync(wav)], { type: 'audio/wav' }), 'audio.wav');
  const answer = await fetch(`${server.url}/audio/transcriptions`, { method: 'POST', body: form });
  expect(answer.status).toBe(200);
  return (await answer.json()) as { segments: ServerSegment[]; language: string };
}

function jobOf(page: Page, id: string): Promise<Job> {
  return page.evaluate((id) => window.__qmrTest!.jobStore.getState().jobs.find((job) => job.id === id)!, id);
}

/** The transcript's segments as the engine gave them, before they were joined into paragraphs. */
function heardPieces(job: Job): SegmentPart[] {
  return job.transcript!.segments.flatMap((segment) => segment.parts ?? [segment]);
}

/** Types into the settings field labelled `label`, replacing what it held. */
async function typeInto(page: Page, label: string, text: string): Promise<void> {
  const input = await field(page, label);
  await input.click({ count: 3 });
  await page.keyboard.press('Backspace');
  await page.keyboard.type(text);
}

describe('the own-server engine against whisper.cpp’s server', () => {
  let dir: string;
  let speech: SpokenFile;
  let server: WhisperServer;
  let expected: { segments: ServerSegment[]; language: string };
  let app: RunningApp;
  let dialogs: string;

  beforeAll(async () => {
    dir = mkdtempSync(join(tmpdir(), 'qmr-whisper-server-'));
    const model = syntheticGgml(join(dir, 'models'), 'tiny');
    speech = spokenWav(dir, 'speech', SPOKEN);
    server = await startWhisperServer(join(model.folder, model.file), dir);
    expected = await serverAnswer(server, speech.path, dir);
    dialogs = join(dir, 'dialogs.jsonl');
    writeFileSync(dialogs, '');
    app = await launchApp({ env: { QMR_TEST_HOOKS: '1', QMR_TEST_DIALOGS: dialogs } });
    await app.page.setViewport({ width: 1280, height: 820 });
  }, 120_000);
  afterAll(async () => {
    expect(await app?.close()).toBe(0);
    await server?.close();
    rmSync(dir, { recursive: true, force: true });
  });

  /** Adds a copy of the speech file through "Add files", transcribes it on the own server and waits for the end. */
  async function transcribeCopy(name: string): Promise<Job> {
    const { page } = app;
    const path = join(dir, name);
    copyFileSync(speech.path, path);
    queueDialogAnswers(dialogs, [{ kind: 'open', paths: [path] }]);
    await page.click('.top-bar .btn-primary');
    await page.waitForFunction((title) => document.querySelector('.job-title')?.textContent === title, {}, name.replace(/\.wav$/, ''));
    await page.waitForSelector('.job-setup');
    const id = await page.evaluate(() => window.__qmrTest!.jobStore.getState().selected!);
    await page.click('[data-engine="server"]');
    await page.click('.job-setup .job-go');
    await page.waitForFunction(
      (id) => ['done', 'error'].includes(window.__qmrTest!.jobStore.getState().jobs.find((job) => job.id === id)!.status),
      { timeout: 60_000 },
      id,
    );
    return jobOf(page, id);
  }

  it('transcribes a spoken file set up in the settings into the server’s segments, timed inside the audio', async () => {
    const { page } = app;
    await openSettingsWithGear(page);
    await chooseTab(page, 'Engines');
    await typeInto(page, 'Address (OpenAI-compatible)', server.url);
    await typeInto(page, 'Model', 'ggml-tiny');
    await page.keyboard.press('Escape');
    await page.waitForFunction(() => !document.querySelector('.settings-dialog'));

    const job = await transcribeCopy('Budget meeting.wav');
    expect(job.error).toBeUndefined();
    expect(job.status).toBe('done');
    const transcript = job.transcript!;
    expect(transcript).toMatchObject({ engine: 'Whisper server (ggml-tiny)', language: 'en' });
    // The server's segments, as the pieces of the paragraph the editor shows, timed inside the
    // audio even where the server's last segment runs past its end.
    const pieces = heardPieces(job);
    expect(pieces.map((piece) => piece.text)).toEqual(expected.segments.map((segment) => segment.text.trim()));
    expect(expected.segments.at(-1)!.end).toBeGreaterThan(speech.seconds);
    pieces.forEach((piece, i) => {
      expect(piece.start).toBeGreaterThanOrEqual(i === 0 ? 0 : pieces[i - 1].end);
      expect(piece.end).toBeGreaterThanOrEqual(piece.start);
      expect(piece.end).toBeLessThanOrEqual(speech.seconds + 0.01);
    });
    expect(pieces[0]).toMatchObject({ start: expected.segments[0].start, end: expected.segments[0].end });
    // The server's word times came along, one per word of the text, inside the audio too.
    const words = transcript.segments.flatMap((segment) => segment.words ?? []);
    expect(words.map((word) => word.text.trim()).join(' ')).toBe(transcript.segments.map((segment) => segment.text).join(' '));
    expect(words.every((word) => word.start <= word.end && word.end <= speech.seconds + 0.01)).toBe(true);
    await page.waitForSelector('.segment-row');
    expect(await page.$$eval('.segment-row .segment-text', (rows) => rows.map((row) => row.getAttribute('data-text')?.trim()))).toEqual(
      transcript.segments.map((segment) => segment.text),
    );
  });

  it('uploads FLAC when the setting says so, which the server reads as it reads WAV', async () => {
    const { page } = app;
    await openSettingsWithGear(page);
    await chooseTab(page, 'Engines');
    await (await field(page, 'Upload format')).select('flac');
    await page.keyboard.press('Escape');
    await page.waitForFunction(() => !document.querySelector('.settings-dialog'));
    expect(await page.evaluate(() => window.__qmrTest!.settingsStore.getState().s.serverUploadFormat)).toBe('flac');

    const job = await transcribeCopy('Budget meeting (FLAC).wav');
    expect(job.error).toBeUndefined();
    expect(heardPieces(job).map((piece) => piece.text)).toEqual(expected.segments.map((segment) => segment.text.trim()));
  });

  it('runs the command line with parallel jobs and requests, and reports what the server refuses', async () => {
    const home = join(dir, 'cli-home');
    const out = join(dir, 'cli-out');
    mkdirSync(out, { recursive: true });
    const files = ['first.wav', 'second.wav'].map((name) => {
      const path = join(dir, name);
      copyFileSync(speech.path, path);
      return path;
    });
    const run = (args: string[]) => {
      const child = spawn(appPath, ['transcribe', ...args], { env: appEnvironment(home, { QMR_SERVER_URL: server.url }), cwd: dir });
      let stderr = '';
      child.stderr.on('data', (chunk: Buffer) => (stderr += chunk.toString()));
      return new Promise<{ code: number | null; stderr: string }>((done) => child.once('exit', (code) => done({ code, stderr })));
    };

    const parallel = await run([...files, '--engine', 'server', '--jobs', '2', '--parallel-requests', '2', '--format', 'txt', '--output', out]);
    expect(parallel.code, `${parallel.stderr}\n${server.log().slice(-2000)}`).toBe(0);
    expect(readdirSync(out).sort()).toEqual(['first.txt', 'second.txt']);
    for (const name of ['first.txt', 'second.txt']) {
      const text = readFileSync(join(out, name), 'utf8');
      for (const segment of expected.segments) expect(text).toContain(segment.text.trim());
    }
    expect(parallel.stderr.trimEnd().split('\n').at(-1)).toMatch(/^quillmere: 2 files, 0\.00 h of audio, \d+\.\d s, 0 failed$/);

    const translation = await run([files[0], '--engine', 'server', '--task', 'translate', '--output', out]);
    expect(translation.code).toBe(1);
    expect(translation.stderr).toContain('first.wav: HTTP 404: File Not Found (/v1/audio/translations)');

    // A file nothing here can decode goes to the server as it is, which refuses it.
    writeFileSync(join(dir, 'noise.mp3'), Buffer.from(Array.from({ length: 4096 }, (_, i) => (i * 7919) % 251)));
    const unreadable = await run([join(dir, 'noise.mp3'), '--engine', 'server', '--output', out]);
    expect(unreadable.code).toBe(1);
    expect(unreadable.stderr).toContain('quillmere: noise.mp3: HTTP 400: Invalid request');
  }, 120_000);
});
