/**
 * The offline engine in the desktop app, where whisper.cpp runs in the host on the file the host
 * decodes: a model of Whisper base's real size (random weights, made for the test) comes from a
 * local hub through the model cache once, with progress in MB; the job detects the language, shows
 * its text while it runs, and ends with segments and word timings inside the audio; a cancel ends
 * the job within a second; another model replaces the held one; "Delete models" makes the next
 * job download again; and the command line writes subtitles with the same engine.
 */
import { execFileSync, spawn } from 'node:child_process';
import { mkdtempSync, readdirSync, readFileSync, rmSync, statSync, truncateSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { Job } from '../ui/transcription/job';
import { spokenWav, wavFileSeconds } from './audio_fixtures';
import { appEnvironment, appPath, launchApp, type RunningApp } from './launch_app';
import { startLocalHub, type LocalHub } from './local_hub';
import { GGML_SEGMENTS_PER_WINDOW, GGML_WORDS_PER_SEGMENT, syntheticGgml, type SyntheticGgml } from './synthetic_whisper/ggml_model';

const SPOKEN =
  'The committee met on Tuesday to review the budget for the coming year. Several members asked whether ' +
  'the new library could open before the winter, and the chair promised a written answer within two weeks.';

interface RunRecord {
  job: Job;
  history: { status: string; progress: number; detail?: string; live: number; at: number }[];
  cancelledAt?: number;
  endedAt: number;
}

describe('the native offline engine', () => {
  let dir: string;
  let audio: string;
  let seconds: number;
  let base: SyntheticGgml;
  let tiny: SyntheticGgml;
  let hub: LocalHub;
  let app: RunningApp;

  beforeAll(async () => {
    dir = mkdtempSync(join(tmpdir(), 'qmr-offline-native-'));
    base = syntheticGgml(join(dir, 'hub'), 'base');
    tiny = syntheticGgml(join(dir, 'hub'), 'tiny');
    // Two minutes of speech: the sentence again and again, with the synthesiser's own pauses.
    const phrase = spokenWav(dir, 'phrase', SPOKEN);
    audio = join(dir, 'speech.wav');
    execFileSync('ffmpeg', ['-v', 'error', '-y', '-stream_loop', '-1', '-i', phrase.path, '-t', '120', audio]);
    seconds = wavFileSeconds(audio);
    hub = await startLocalHub(new Map(), { repositories: { [base.repository]: base.folder } });
    app = await launchApp({ env: { QMR_TEST_HOOKS: '1', QMR_HUB_PREFIX: hub.prefix } });
    await app.page.evaluate(() =>
      window.__qmrTest!.settingsStore.getState().set({ engine: 'whisper-local', whisperModel: 'base', audioLang: 'auto', autoStart: false }),
    );
  }, 180_000);
  afterAll(async () => {
    expect(await app?.close()).toBe(0);
    await hub?.close();
    rmSync(dir, { recursive: true, force: true });
  });

  /**
   * Starts the speech file as a new job in `language`; with `cancelAtLive`, the job is cancelled as
   * soon as its first text shows. A job can take longer than one DevTools call may wait, so the page
   * records it and the test polls (`jobEnded`).
   */
  async function startJob(language: string, cancelAtLive = false): Promise<void> {
    await app.page.evaluate(
      (path, size, language, cancelAtLive) => {
        const store = window.__qmrTest!.jobStore;
        store.getState().addFiles([{ name: 'speech.wav', path, size, mime: 'audio/wav' }]);
        const id = store.getState().jobs.at(-1)!.id;
        store.getState().update(id, { language });
        const record: Partial<RunRecord> & { history: RunRecord['history'] } = { history: [] };
        (window as unknown as { __nativeRun: typeof record }).__nativeRun = record;
        const unsubscribe = store.subscribe((state) => {
          const current = state.jobs.find((candidate) => candidate.id === id)!;
          const live = current.liveSegments?.length ?? 0;
          record.history.push({ status: current.status, progress: current.progress, detail: current.detail, live, at: performance.now() });
          if (cancelAtLive && live > 0 && record.cancelledAt === undefined) {
            record.cancelledAt = performance.now();
            store.getState().cancel(id);
          }
          if (record.history.length > 1 && ['done', 'error', 'ready'].includes(current.status)) {
            unsubscribe();
            record.endedAt = performance.now();
            record.job = current;
          }
        });
        void store.getState().start(id);
      },
      audio,
      statSync(audio).size,
      language,
      cancelAtLive,
    );
  }

  async function jobEnded(): Promise<RunRecord> {
    for (;;) {
      const record = await app.page.evaluate(() => {
        const run = (window as unknown as { __nativeRun: Partial<RunRecord> }).__nativeRun;
        return run.job ? (run as RunRecord) : undefined;
      });
      if (record) return record;
      await new Promise((resolve) => setTimeout(resolve, 500));
    }
  }

  async function runJob(language: string, cancelAtLive = false): Promise<RunRecord> {
    await startJob(language, cancelAtLive);
    return jobEnded();
  }

  const workerPid = () => execFileSync('pgrep', ['-P', String(app.process.pid), '-f', 'quillmere-worker'], { encoding: 'utf8' }).trim();
  const downloads = (file: string) =>
    hub.requests.filter((request) => request.method === 'GET' && request.path === `${base.repository}/resolve/main/${file}`).length;
  const megabytes = (file: string) => Math.round(statSync(join(base.folder, file)).size / 1_000_000);

  it('downloads the model once with progress, detects the language, shows text while it runs and times words inside their segments', async () => {
    const run = await runJob('auto');

    expect(run.job.error).toBeUndefined();
    expect(run.job.status).toBe('done');
    expect(downloads(base.file)).toBe(1);
    const loading = run.history.filter((entry) => entry.status === 'model');
    expect(loading.some((entry) => /^\d+ \/ \d+ MB$/.test(entry.detail ?? '') && entry.progress > 0 && entry.progress < 100)).toBe(true);
    expect(loading.at(-1)).toMatchObject({ progress: 100, detail: `${megabytes(base.file)} / ${megabytes(base.file)} MB` });
    expect(run.history.some((entry) => entry.status === 'transcribing' && entry.detail === 'detecting the language')).toBe(true);
    // The text shows while the job runs, and grows.
    const live = run.history.filter((entry) => entry.status === 'transcribing' && entry.live > 0).map((entry) => entry.live);
    expect(live.length).toBeGreaterThan(1);
    expect(live[0]).toBeLessThan(live.at(-1)!);
    expect(run.job.liveSegments).toBeUndefined();
    const progress = run.history.filter((entry) => entry.status === 'transcribing').map((entry) => entry.progress);
    expect(progress).toEqual([...progress].sort((a, b) => a - b));

    const transcript = run.job.transcript!;
    expect(transcript).toMatchObject({ engine: 'Whisper base (CPU)', language: 'en' });
    expect(transcript.duration).toBeCloseTo(seconds, 1);
    const words = transcript.segments.flatMap((block) => block.words ?? []);
    // Four windows of five segments (the last cut where the sound ends), each of eighteen words.
    expect(words.length).toBeGreaterThanOrEqual(3 * GGML_SEGMENTS_PER_WINDOW * GGML_WORDS_PER_SEGMENT);
    for (const block of transcript.segments) {
      expect(block.end).toBeLessThanOrEqual(seconds + 0.01);
      for (const word of block.words ?? []) {
        expect(word.start).toBeGreaterThanOrEqual(block.start);
        expect(word.end).toBeLessThanOrEqual(block.end);
      }
    }
    const pieces = transcript.segments.flatMap((block) => block.parts ?? [block]);
    for (const [i, piece] of pieces.entries()) {
      expect(piece.start).toBeGreaterThanOrEqual(i === 0 ? 0 : pieces[i - 1].start);
      expect(piece.end).toBeGreaterThanOrEqual(piece.start);
    }
  }, 600_000);

  it('keeps the model for the next job, in the language chosen for it', async () => {
    const before = hub.requests.length;
    const run = await runJob('it');

    expect(run.job.status).toBe('done');
    expect(run.job.transcript!.language).toBe('it');
    expect(hub.requests.length).toBe(before);
    expect(run.history.some((entry) => entry.detail === 'detecting the language')).toBe(false);
  }, 600_000);

  it('ends a cancelled job within a second, in the middle of a window', async () => {
    const run = await runJob('en', true);

    expect(run.job.status).toBe('ready');
    expect(run.job.transcript).toBeUndefined();
    expect(run.endedAt - run.cancelledAt!).toBeLessThan(1000);
  }, 600_000);

  it('fails only the job whose engine process stops, and runs the next job in a fresh one', async () => {
    await startJob('en');
    for (;;) {
      const live = await app.page.evaluate(() =>
        (window as unknown as { __nativeRun: RunRecord }).__nativeRun.history.some((entry) => entry.live > 0),
      );
      if (live) break;
      await new Promise((resolve) => setTimeout(resolve, 100));
    }
    process.kill(Number(workerPid()), 'SIGKILL');
    const crashed = await jobEnded();

    expect(crashed.job.status).toBe('error');
    expect(crashed.job.error).toMatch(/^The offline engine stopped unexpectedly \(signal 9, Killed\)/);
    expect(app.process.exitCode).toBeNull();
    // The jobs done before keep their transcripts.
    const others = await app.page.evaluate(() => window.__qmrTest!.jobStore.getState().jobs.map((job) => job.status));
    expect(others.filter((status) => status === 'done').length).toBeGreaterThanOrEqual(2);
    const next = await runJob('en');
    expect(next.job.status).toBe('done');
    expect(next.job.transcript!.segments.length).toBeGreaterThan(0);
  }, 600_000);

  it('loads another model when the setting changes, and downloads again after "Delete models"', async () => {
    await app.page.evaluate(() => window.__qmrTest!.settingsStore.getState().set({ whisperModel: 'tiny' }));
    const switched = await runJob('en');
    expect(switched.job.status).toBe('done');
    expect(switched.job.transcript!.engine).toBe('Whisper tiny (CPU)');
    expect(downloads(tiny.file)).toBe(1);

    await app.page.evaluate(() => window.__qmrTest!.clearModels());
    expect(await app.page.evaluate(() => window.__qmrTest!.modelsSize())).toBe(0);
    const again = await runJob('en');
    expect(again.job.status).toBe('done');
    expect(downloads(tiny.file)).toBe(2);
  }, 600_000);

  it('sets aside a cached model that cannot be loaded, downloads it again and runs the job', async () => {
    const models = join(app.dataDir, 'models');
    const cached = join(models, readdirSync(models).find((name) => name.endsWith(tiny.file))!);
    truncateSync(cached, Math.floor(statSync(cached).size / 2));
    // The engine's process holds the model it loaded before: a fresh one reads the file again, as
    // after a restart of the app.
    process.kill(Number(workerPid()), 'SIGKILL');
    const before = downloads(tiny.file);

    const run = await runJob('en');
    expect(run.job.error).toBeUndefined();
    expect(run.job.status).toBe('done');
    expect(downloads(tiny.file)).toBe(before + 1);
    expect(statSync(`${cached}.damaged`).size).toBe(Math.floor(statSync(cached).size / 2));
    expect(run.history.filter((entry) => entry.status === 'model').length).toBeGreaterThan(0);
  }, 600_000);

  it('transcribes from the command line with live progress and writes subtitles', async () => {
    const home = mkdtempSync(join(tmpdir(), 'qmr-cli-native-'));
    try {
      const child = spawn(appPath, ['transcribe', audio, '--engine', 'whisper-local', '--language', 'en', '--format', 'srt', '--output', join(home, 'speech.srt')], {
        env: appEnvironment(home, { QMR_HUB_PREFIX: hub.prefix }),
      });
      let stderr = '';
      child.stderr.on('data', (chunk: Buffer) => (stderr += chunk.toString()));
      const code = await new Promise((resolve) => child.once('exit', resolve));
      expect(code, stderr).toBe(0);
      // The time reached in the audio beside the percentage, which has a decimal below 10 %.
      expect(stderr).toMatch(/^speech\.wav: transcribing \d:\d\d of 2:00 \d+(\.\d)?%$/m);
      const srt = readFileSync(join(home, 'speech.srt'), 'utf8');
      // Subtitles start with the first word heard.
      expect(srt).toMatch(/^1\n00:00:0\d,\d{3} --> 00:00:\d\d,\d{3}\n\S+/);
      expect(srt.trim().split(/\n\n/).length).toBeGreaterThan(3);
    } finally {
      rmSync(home, { recursive: true, force: true });
    }
  }, 600_000);
});
