/**
 * The app's WebAssembly path for offline transcription on speech-like audio, with Whisper tiny and
 * base sized models (random weights, generated here) in 8-bit form, against native ONNX Runtime.
 * The desktop app runs the native engine (bench/offline_native); the page's runtime is what browser
 * mode runs, and what the native engine is measured against.
 *
 * (a) The web UI in Debian's Chromium (browser mode, see page_run.ts), the file added through "Add
 *     files", engine whisper-local, language left open: wall time, real-time factor, the model's
 *     download and load, language detection, encoder time per 30-s window, decoder time per token,
 *     feature extraction, threads, peak memory of all the browser's processes and the processor
 *     time they used. Its real-time factors go to bench/.out/offline/webassembly.json for the
 *     native benchmark's ratio.
 * (b) The limit on this machine: the same ONNX files run by onnxruntime-node on the same 30-s
 *     windows (the app's pieces and windows, recomputed here), to the same number of tokens, with
 *     the app's thread count.
 * (c) The same windows on ONNX Runtime's WebAssembly build in Node: the app's .wasm file and thread
 *     count without the web view, the page and the speech runtime's script. Each window runs on (b)
 *     and (c) in turn, so that the machine's load falls on both alike. The WebAssembly module is
 *     compiled once per process: sizes after the first find it warm, so only the first size's
 *     detection and load are cold starts like the app's.
 * (d) app ÷ WebAssembly in Node (what the app adds), WebAssembly in Node ÷ native (what WebAssembly
 *     costs) and app ÷ native; processor time as well as wall time, as the former moves less with
 *     the machine's load (the app's covers its whole run, decoding and page included).
 * QMR_BENCH_APP_ONLY=1 runs (a) alone. Goals: app ÷ native ≤ 1.5 for base; base at least 5 × faster
 * than real time; language detection under 2 s. Run: bench/offline/run.sh
 */
import { execFileSync } from 'node:child_process';
import { readFileSync, statSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { WhisperFeatureExtractor } from '@huggingface/transformers';
import { bench } from 'vitest';
import { syntheticWhisper, type SyntheticWhisper } from '../../e2e/synthetic_whisper/model_folder';
import { loadNativeWhisper } from '../../e2e/synthetic_whisper/native_runner';
import { loadWasmWhisper } from '../../e2e/synthetic_whisper/wasm_runner';
import type { WhisperRunner } from '../../e2e/synthetic_whisper/window_runner';
import type { WhisperSize } from '../../e2e/synthetic_whisper/dimensions';
import { splitAtQuietPoints } from '../../ui/core/audio_pieces';
import { detectionStart } from '../../ui/transcription/language_detection';
import { median } from '../stats';
import { runPage, type PageRun } from './page_run';

const audio = process.env.QMR_BENCH_AUDIO ?? '';
const modelsFolder = process.env.QMR_BENCH_MODELS ?? '';
const uiFolder = process.env.QMR_BENCH_UI ?? '';
const appOnly = process.env.QMR_BENCH_APP_ONLY === '1';
/** The page's real-time factors, for bench/offline_native. */
const webAssemblyFile = process.env.QMR_BENCH_WASM ?? '';
const sizes = (process.env.QMR_BENCH_SIZES ?? 'base tiny').split(/\s+/).filter(Boolean) as WhisperSize[];
const GOAL_RATIO = 1.5;
const GOAL_SPEED = 5;
const GOAL_DETECTION_SECONDS = 2;
/** Pieces on Chromium, and the runtime's windows inside them: 30 s advancing by 20 s. */
const PIECE_SECONDS = 300;
const WINDOW = 30 * 16000;
const JUMP = 20 * 16000;

if (!audio || !modelsFolder || !uiFolder) {
  throw new Error('run through bench/offline/run.sh (QMR_BENCH_AUDIO, QMR_BENCH_MODELS, QMR_BENCH_UI)');
}

/** The same windows outside the app, on one ONNX Runtime build. */
interface OutsideRun {
  threads: number;
  /** Creating both sessions from the files on disk. */
  loadSeconds: number;
  /** Processor time of this process (all its threads) while this build loaded and ran. */
  cpuSeconds: number;
  windows: number;
  tokens: number[];
  encoderMs: number[];
  /** Per token, each window's decoder time divided by its tokens. */
  tokenMs: number[];
  modelSeconds: number;
  detectionMs: number;
}

const results = new Map<WhisperSize, { app: PageRun; outside?: { native: OutsideRun; wasm: OutsideRun }; model: SyntheticWhisper }>();

/** The hour as the app's engine sees it: 16 kHz mono floats (decoded here by the ffmpeg program). */
function samplesOf(path: string): Float32Array {
  const raw = execFileSync('ffmpeg', ['-v', 'error', '-i', path, '-f', 'f32le', '-ac', '1', '-ar', '16000', '-'], {
    maxBuffer: 1 << 30,
  });
  return new Float32Array(raw.buffer, raw.byteOffset, raw.byteLength / 4);
}

function windowsOf(piece: Float32Array): Float32Array[] {
  const windows: Float32Array[] = [];
  for (let offset = 0; ; offset += JUMP) {
    windows.push(piece.subarray(offset, offset + WINDOW));
    if (offset + WINDOW >= piece.length) return windows;
  }
}

function runApp(size: WhisperSize, model: SyntheticWhisper): Promise<PageRun> {
  return runPage({ ui: uiFolder, audio, size, repositories: { [model.repository]: model.folder }, timeoutMs: 4 * 3600_000 });
}

function emptyRun(threads: number, loadSeconds: number, cpuSeconds: number): OutsideRun {
  return { threads, loadSeconds, cpuSeconds, windows: 0, tokens: [], encoderMs: [], tokenMs: [], modelSeconds: 0, detectionMs: 0 };
}

/** Wall time and this process's processor time of one call. */
async function measured<T>(work: () => Promise<T>): Promise<{ value: T; seconds: number; cpuSeconds: number }> {
  const started = performance.now();
  const cpu = process.cpuUsage();
  const value = await work();
  const used = process.cpuUsage(cpu);
  return { value, seconds: (performance.now() - started) / 1000, cpuSeconds: (used.user + used.system) / 1e6 };
}

/** Detection's window, then every window of every piece, each on native and on WebAssembly in turn. */
async function runOutside(size: WhisperSize, model: SyntheticWhisper, samples: Float32Array, threads: number) {
  const extractor = new WhisperFeatureExtractor(JSON.parse(readFileSync(join(model.folder, 'preprocessor_config.json'), 'utf8')));
  const featuresOf = async (window: Float32Array) => (await extractor(window)).input_features.data as Float32Array;
  const nativeLoad = await measured(() => loadNativeWhisper(model.folder, size, threads));
  const wasmLoad = await measured(() => loadWasmWhisper(model.folder, size, threads));
  const runners: [WhisperRunner, OutsideRun][] = [
    [nativeLoad.value, emptyRun(threads, nativeLoad.seconds, nativeLoad.cpuSeconds)],
    [wasmLoad.value.runner, emptyRun(wasmLoad.value.threads, wasmLoad.seconds, wasmLoad.cpuSeconds)],
  ];
  try {
    const start = detectionStart(samples);
    const detectionFeatures = await featuresOf(samples.subarray(start, start + WINDOW));
    for (const [runner, run] of runners) {
      const { value: detection, cpuSeconds } = await measured(() => runner.transcribeWindow(detectionFeatures));
      run.cpuSeconds += cpuSeconds;
      run.detectionMs = detection.encoderMs + detection.firstStepMs;
    }
    for (const piece of splitAtQuietPoints(samples, PIECE_SECONDS)) {
      for (const window of windowsOf(piece.data)) {
        const features = await featuresOf(window);
        for (const [runner, run] of runners) {
          const { value: result, cpuSeconds } = await measured(() => runner.transcribeWindow(features));
          run.cpuSeconds += cpuSeconds;
          run.windows++;
          run.tokens.push(result.tokens.length);
          run.encoderMs.push(result.encoderMs);
          run.tokenMs.push(result.decoderMs / result.tokens.length);
          run.modelSeconds += (result.encoderMs + result.decoderMs) / 1000;
        }
      }
    }
  } finally {
    for (const [runner] of runners) await runner.release();
  }
  return { native: runners[0][1], wasm: runners[1][1] };
}

function outside(title: string, run: OutsideRun): string[] {
  const line = (name: string, value: string) => `  ${name.padEnd(62)} ${value}`;
  return [
    title,
    line('model load (both sessions from files on disk)', `${run.loadSeconds.toFixed(2)} s`),
    line('windows / tokens per window (median)', `${run.windows} / ${median(run.tokens)}`),
    line('encoder per window (median)', `${median(run.encoderMs).toFixed(1)} ms`),
    line('decoder per token (median)', `${median(run.tokenMs).toFixed(1)} ms`),
    line('language detection (encoder and one decoder step)', `${run.detectionMs.toFixed(1)} ms`),
    line('all windows (model only)', `${run.modelSeconds.toFixed(2)} s`),
    line('processor time: load, detection and all windows', `${run.cpuSeconds.toFixed(1)} s`),
  ];
}

/** app ÷ WebAssembly in Node, WebAssembly in Node ÷ native, app ÷ native. */
function ratios(app: number, wasm: number, native: number): string {
  return [app / wasm, wasm / native, app / native].map((ratio) => ratio.toFixed(2)).join(' / ');
}

function report(): void {
  const line = (name: string, value: string) => `  ${name.padEnd(62)} ${value}`;
  const s = (seconds: number) => `${seconds.toFixed(2)} s`;
  const ms = (value: number) => `${value.toFixed(1)} ms`;
  const lines = [`Speech-like audio (${(statSync(audio).size / 1e6).toFixed(1)} MB MP3), q8 on WebAssembly:`];
  for (const [size, { app, outside: runs, model }] of results) {
    const { stats, usage } = app;
    const appModel = stats.encoderSeconds + stats.decoderSeconds;
    const appTranscription = app.statusSeconds.transcribing ?? 0;
    const appWindows = stats.windows - (stats.languageSeconds > 0 ? 1 : 0);
    const appSteps = stats.decoderSteps - (stats.languageSeconds > 0 ? 1 : 0);
    lines.push(
      `whisper ${size} (${model.tokensPerWindow} tokens per window)`,
      '(a) the app\'s WebAssembly path: the web UI in Debian\'s Chromium',
      line('wall time, "Add files" to the finished job', s(app.wallSeconds)),
      line('speed: audio ÷ wall time', `${(app.audioSeconds / app.wallSeconds).toFixed(2)} × real time (goal ≥ ${GOAL_SPEED} for base)`),
      line('  decoding the file', s(app.statusSeconds.decoding ?? 0)),
      line('  model download and load', s(app.statusSeconds.model ?? 0)),
      line('  language detection', `${s(stats.languageSeconds)} (goal < ${GOAL_DETECTION_SECONDS} s)`),
      line('  transcribing (detection included)', s(appTranscription)),
      line(`    pieces / windows / decoder steps`, `${stats.pieces} / ${appWindows} / ${appSteps}`),
      line('    encoder per window (mean)', ms((stats.encoderSeconds * 1000) / stats.windows)),
      line('    decoder per token (mean)', ms((stats.decoderSeconds * 1000) / stats.decoderSteps)),
      line('    feature extraction per window (mean)', ms((stats.featureSeconds * 1000) / Math.max(1, stats.windows))),
      line('    model sessions (encoder + decoder)', s(appModel)),
      line('    the runtime\'s calls minus its sessions (script work, copies)', s(stats.pipelineSeconds + stats.languageSeconds - appModel)),
      line('  threads given to the WebAssembly backend', String(stats.threads)),
      line('  processor time of the browser\'s processes, and ÷ wall time', `${usage.cpuSeconds.toFixed(1)} s, ${(usage.cpuSeconds / app.wallSeconds).toFixed(2)} cores`),
      line('  peak memory of the browser\'s processes (summed PSS)', `${(usage.peakBytes / 1e6).toFixed(0)} MB over ${usage.processes} processes`),
    );
    if (!runs) continue;
    const { native, wasm } = runs;
    lines.push(
      ...outside(`(b) native ONNX Runtime, ${native.threads} threads, same windows`, native),
      ...outside(`(c) ONNX Runtime's WebAssembly in Node, ${wasm.threads} threads, same windows`, wasm),
      '(d) ratios: app ÷ WebAssembly in Node / WebAssembly in Node ÷ native / app ÷ native',
      line('model sessions', ratios(appModel, wasm.modelSeconds, native.modelSeconds)),
      line(`transcribing (goal app ÷ native ≤ ${GOAL_RATIO} for base)`, ratios(appTranscription, wasm.modelSeconds, native.modelSeconds)),
      line('encoder per window', ratios((stats.encoderSeconds * 1000) / stats.windows, median(wasm.encoderMs), median(native.encoderMs))),
      line('decoder per token', ratios((stats.decoderSeconds * 1000) / stats.decoderSteps, median(wasm.tokenMs), median(native.tokenMs))),
      line('language detection', ratios(stats.languageSeconds * 1000, wasm.detectionMs, native.detectionMs)),
      line('model load', ratios(app.statusSeconds.model ?? 0, wasm.loadSeconds, native.loadSeconds)),
      line('processor time (the app: its whole run, all processes)', ratios(usage.cpuSeconds, wasm.cpuSeconds, native.cpuSeconds)),
    );
  }
  console.log(lines.join('\n'));
}

/** The page's real-time factors by size, for the native engine's benchmark to compare with. */
function keepSpeeds(): void {
  if (!webAssemblyFile) return;
  const speed = Object.fromEntries([...results].map(([size, { app }]) => [size, app.audioSeconds / app.wallSeconds]));
  const [first] = results.values();
  writeFileSync(webAssemblyFile, `${JSON.stringify({ audioSeconds: first.app.audioSeconds, speed }, null, 2)}\n`);
}

const samples = appOnly ? new Float32Array() : samplesOf(audio);
const options = { iterations: 1, warmupIterations: 0, time: 0, warmupTime: 0 };

for (const size of sizes) {
  bench(
    `whisper ${size}: the page's WebAssembly path${appOnly ? '' : ', then native ONNX Runtime and its WebAssembly in Node'}`,
    async () => {
      const model = syntheticWhisper(modelsFolder, size);
      const app = await runApp(size, model);
      const outside = appOnly ? undefined : await runOutside(size, model, samples, app.stats.threads);
      results.set(size, { app, outside, model });
      if (results.size < sizes.length) return;
      report();
      keepSpeeds();
    },
    options,
  );
}
