/**
 * One hour of audio through the real app (a 44.1 kHz stereo MP3 of speech-like sound).
 *
 * (a) An unattended run with the "server" engine against a local OpenAI-compatible server that
 *     answers at once: time from the start of the process to the result file (the process ends
 *     right after writing it), against the host's decode of the same file alone. Goal: under
 *     1.5 × the decode. The run is split, in the same app and stage by stage, into the decode
 *     through the bridge (loadSamples), the cuts at quiet points, the WAV encoding and the upload
 *     of the pieces through the bridge (the engine's time minus cutting and encoding), and the
 *     upload again into the page's own busy time and the time it waits for the host. Last, the
 *     app's own flow once more in the page: the pieces cut and uploaded while the host decodes
 *     (ArrivingSamples and transcribeArrivingAudio), and how long it runs on after the decode.
 * (b) loadSamples, from the call to the float array, minus the host's decode. Goal: under 1.0 s
 *     of page-side overhead (the transfer through the bridge and the conversion to floats).
 *
 * The host's decode alone is timed twice: decodeFile in a process of its own (bench_decode
 * --once), and decode_audio in the app up to the decoder's closing progress report, which comes
 * before the bytes are handed over and reaches the page on the same clock as its own steps.
 * Run: bench/transcription/run.sh [runs]
 */
import { spawnSync } from 'node:child_process';
import { statSync } from 'node:fs';
import type { CDPSession } from 'puppeteer-core';
import { bench } from 'vitest';
import { launchApp, type RunningApp } from '../../e2e/launch_app';
import { runUnattended } from '../../e2e/unattended_run';
import type { Job } from '../../ui/transcription/job';
import { startOpenAiService } from '../../ui/transcription/testing/fake_services';
import { stopNetworkLog } from '../devtools';
import { median } from '../stats';

const audio = process.env.QMR_BENCH_AUDIO ?? '';
const decoder = process.env.QMR_BENCH_DECODER ?? '';
const RUNS = Number(process.env.QMR_BENCH_RUNS ?? 3);
const GOAL_RATIO = 1.5;
const GOAL_OVERHEAD_SECONDS = 1.0;
const options = { iterations: RUNS, warmupIterations: 0, time: 0, warmupTime: 0 };
/** The page's name for the function that reads its busy time right before and after the engine. */
const MARK = '__qmrBenchMark';

if (!audio || !decoder) throw new Error('run through bench/transcription/run.sh (QMR_BENCH_AUDIO, QMR_BENCH_DECODER)');

/** Seconds of each measurement, one entry per run. */
const seconds = new Map<string, number[]>();

function record(name: string, value: number): void {
  seconds.set(name, [...(seconds.get(name) ?? []), value]);
}

function medianOf(name: string): number {
  return median(seconds.get(name) ?? []);
}

interface PageStages {
  /** Milliseconds of each stage. */
  hostDecode: number;
  transfer: number;
  conversion: number;
  freshMemory: number;
  loadSamples: number;
  loadSamplesAfterDecode: number;
  cut: number;
  encode: number;
  engine: number;
  overlapped: number;
  overlappedAfterDecode: number;
  pieces: number;
}

/**
 * Every stage once in the running app. The host's decode ends where it reports its closing 100 %
 * (before it hands the bytes over), which the page sees on the same clock. The samples never
 * leave the page.
 */
function timePageStages(app: RunningApp, job: Job): Promise<PageStages> {
  return app.page.evaluate(
    async (job, markName) => {
      const hooks = window.__qmrTest!;
      const mark = (window as unknown as Record<string, () => Promise<void>>)[markName];
      let decodedAt = 0;
      const unlisten = await window.__qmrHost!.listen('qmr://decode-progress', (event) => {
        if ((event.payload as { pct: number }).pct === 100) decodedAt = performance.now();
      });
      let started = performance.now();
      const raw = (await window.__qmrHost!.invoke('decode_audio', { path: job.path })) as Uint8Array;
      const bytesAt = performance.now();
      unlisten();
      const hostDecode = decodedAt - started;
      const transfer = bytesAt - decodedAt;
      started = performance.now();
      const converted = hooks.pcm16Samples(raw);
      const conversion = performance.now() - started;
      // Yardstick: the same amount of fresh memory, only filled.
      started = performance.now();
      new Float32Array(converted.length).fill(0.5);
      const freshMemory = performance.now() - started;

      decodedAt = 0;
      started = performance.now();
      const samples = await hooks.loadSamples(job, (pct) => {
        if (pct === 100) decodedAt = performance.now();
      });
      const loadSamples = performance.now() - started;
      const loadSamplesAfterDecode = started + loadSamples - decodedAt;
      if (!samples || samples.length !== converted.length) throw new Error('loadSamples did not give the decoded samples');

      started = performance.now();
      const pieces = hooks.splitAtQuietPoints(samples, 600);
      const cut = performance.now() - started;
      started = performance.now();
      for (const piece of pieces) hooks.encodeWav(piece.data);
      const encode = performance.now() - started;

      await mark();
      started = performance.now();
      await hooks.transcribeOpenAiCompatible(job, samples, () => undefined, { cancelled: false });
      const engine = performance.now() - started;
      await mark();

      decodedAt = 0;
      const listening = await window.__qmrHost!.listen('qmr://decode-progress', (event) => {
        if ((event.payload as { pct: number }).pct === 100) decodedAt = performance.now();
      });
      started = performance.now();
      const arriving = await hooks.ArrivingSamples.open(job.path!);
      if (!arriving) throw new Error('the host offers no streams');
      await hooks.transcribeArrivingAudio(job, arriving, () => undefined, { cancelled: false });
      const overlapped = performance.now() - started;
      const overlappedAfterDecode = started + overlapped - decodedAt;
      listening();
      return {
        hostDecode,
        transfer,
        conversion,
        freshMemory,
        loadSamples,
        loadSamplesAfterDecode,
        cut,
        encode,
        engine,
        overlapped,
        overlappedAfterDecode,
        pieces: pieces.length,
      };
    },
    job,
    MARK,
  );
}

/** The page's main-thread busy time (DevTools' TaskDuration), in seconds. */
async function pageBusySeconds(cdp: CDPSession): Promise<number> {
  const { metrics } = await cdp.send('Performance.getMetrics');
  return metrics.find((metric) => metric.name === 'TaskDuration')?.value ?? Number.NaN;
}

function report(pieces: number): void {
  const m = medianOf;
  const run = m('unattended run');
  const upload = m('engine') - m('cut') - m('encode');
  const line = (name: string, value: number) => `  ${name.padEnd(60)} ${value.toFixed(3)} s`;
  const ratio = (decode: number) => (run / decode).toFixed(3);
  console.log(
    [
      `One hour of audio (${(statSync(audio).size / 1e6).toFixed(1)} MB MP3), medians of ${RUNS} runs:`,
      'host decode alone',
      line('decodeFile in a process of its own', m('decodeFile')),
      line('decode_audio in the app, call to the decoder\'s closing 100 %', m('host decode')),
      '(a) unattended run, process start to result file',
      line('total', run),
      line('  start-up and exit of the app', m('start-up and exit')),
      line('  the page\'s run as its result file reports it', m('report: total')),
      line('    reported as decoding (the pieces cut so far go up meanwhile)', m('report: decoding')),
      line('    reported as uploading and transcribing (after the decode)', m('report: uploading + transcribing')),
      '  the same stages timed one by one in the app',
      line('    decode through the bridge (loadSamples)', m('loadSamples')),
      line('    cut at quiet points', m('cut')),
      line('    WAV encoding', m('encode')),
      line(`    upload of the ${pieces} pieces through the bridge`, upload),
      line('      of which the page was busy (multipart, base64, sending)', m('engine: page busy') - m('encode')),
      line('      of which the page waited for the host', m('engine') - m('engine: page busy')),
      '  the app\'s flow in the page: each piece cut and uploaded while the host decodes the rest',
      line('    call to result', m('overlapped')),
      line('    of which after the decoder\'s closing 100 %', m('overlapped after decode')),
      `  ratio to the decode alone: ${ratio(m('decodeFile'))} against decodeFile, ${ratio(m('host decode'))} against ` +
        `the decode in the app (goal under ${GOAL_RATIO})`,
      '(b) loadSamples, call to float array',
      line('total', m('loadSamples')),
      line('  page-side overhead: after the decoder\'s closing 100 %', m('loadSamples after decode')),
      line('    transfer of the bytes through the bridge', m('transfer')),
      line('    view as 16-bit samples (pcm16Samples)', m('conversion')),
      line('    yardstick: filling as much fresh memory', m('fresh memory')),
      `  overhead ${m('loadSamples after decode').toFixed(3)} s (goal under ${GOAL_OVERHEAD_SECONDS} s)`,
    ].join('\n'),
  );
}

// Benchmark mode has no hooks: the server and the app start as the file loads, and everything
// closes after the last run of the last benchmark.
const service = await startOpenAiService({ path: '/v1/audio/transcriptions', models: ['whisper-1'] });
const app: RunningApp = await launchApp({ env: { QMR_TEST_HOOKS: '1' } });
process.once('exit', () => app.process.kill('SIGKILL'));
await stopNetworkLog(app.page);
const cdp = await app.page.createCDPSession();
await cdp.send('Performance.enable');
let busyAtMark = 0;
const busy: number[] = [];
await app.page.exposeFunction(MARK, async () => {
  const now = await pageBusySeconds(cdp);
  busy.push(now - busyAtMark);
  busyAtMark = now;
});
await app.page.evaluate((url) => window.__qmrTest!.settingsStore.getState().set({ serverUrl: url }), `${service.url}/v1`);
const job: Job = {
  id: 'bench',
  name: 'hour.mp3',
  path: audio,
  size: statSync(audio).size,
  mime: 'audio/mpeg',
  status: 'queued',
  progress: 0,
  engine: 'server',
  language: 'auto',
};
let pageRuns = 0;
let pieceCount = 0;

async function finish(): Promise<void> {
  await app.close();
  await service.close();
  report(pieceCount);
}

/** The service keeps what it received; an hour of WAV per run is too much to hold on to. */
function forgetUploads(): void {
  service.calls.length = 0;
  service.requests.length = 0;
}

bench(
  'decodeFile alone',
  () => {
    const started = performance.now();
    const run = spawnSync(decoder, ['--once', audio], { encoding: 'utf8' });
    if (run.status !== 0) throw new Error(`bench_decode failed: ${run.stderr}`);
    record('decodeFile', (performance.now() - started) / 1000);
  },
  options,
);

bench(
  'unattended run',
  async () => {
    const run = await runUnattended({
      input: audio,
      engine: 'server',
      settings: { serverUrl: `${service.url}/v1` },
      timeoutMs: 600_000,
    });
    forgetUploads();
    if (run.code !== 0 || run.report?.outcome !== 'done') throw new Error(`the run failed: ${run.report?.error ?? run.stderr}`);
    const { totalSeconds, statusSeconds } = run.report.timings;
    record('unattended run', run.elapsedMs / 1000);
    record('start-up and exit', run.elapsedMs / 1000 - totalSeconds);
    record('report: total', totalSeconds);
    record('report: decoding', statusSeconds.decoding ?? 0);
    record('report: uploading + transcribing', (statusSeconds.uploading ?? 0) + (statusSeconds.transcribing ?? 0));
  },
  options,
);

bench(
  'page stages',
  async () => {
    try {
      busy.length = 0;
      const stages = await timePageStages(app, job);
      forgetUploads();
      pieceCount = stages.pieces;
      record('host decode', stages.hostDecode / 1000);
      record('transfer', stages.transfer / 1000);
      record('conversion', stages.conversion / 1000);
      record('fresh memory', stages.freshMemory / 1000);
      record('loadSamples', stages.loadSamples / 1000);
      record('loadSamples after decode', stages.loadSamplesAfterDecode / 1000);
      record('cut', stages.cut / 1000);
      record('encode', stages.encode / 1000);
      record('engine', stages.engine / 1000);
      record('engine: page busy', busy[1]);
      record('overlapped', stages.overlapped / 1000);
      record('overlapped after decode', stages.overlappedAfterDecode / 1000);
    } catch (error) {
      await finish();
      throw error;
    }
    if (++pageRuns === RUNS) await finish();
  },
  options,
);
