/**
 * The native offline engine (whisper.cpp in the desktop host) on speech-like audio, with Whisper
 * tiny and base sized models (random weights, generated for the run), per model size:
 *
 * (a) the real app unattended (QMR_SELFTEST, engine whisper-local, language left to detection), and
 * (b) the app's command line (`quillmere transcribe --engine whisper-local`), both with the model
 *     already in the app's cache: wall time from process start to end, real-time factor, peak memory
 *     of all the app's processes together (summed PSS: the web engine runs several), and for (a)
 *     the engine's own figures (model load, language detection, encoder ms per window, decoder ms
 *     per token, tokens per window) from the job's result file;
 * (c) whisper.cpp's own whisper-cli on the same file and model with the same options (threads,
 *     greedy decoding with temperature fallback, no flash attention, DTW word timings, no text
 *     carried between windows, token timings, language detected), built from the same source tree;
 * (d) the ratios app ÷ whisper-cli, and the app's real-time factor against the app's WebAssembly path
 *     as bench/offline measured it (usually on a shorter excerpt of the same audio: real-time
 *     factors are compared, not wall times).
 *
 * Medians of the runs; each run does (a), (b) and (c) in turn, so that the machine's load falls on
 * all three alike. Goals are printed beside the figures. Run: bench/offline_native/run.sh
 */
import { spawn } from 'node:child_process';
import { copyFileSync, existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, statSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { bench } from 'vitest';
import { appEnvironment, appPath, dataDirIn } from '../../e2e/launch_app';
import { runUnattended } from '../../e2e/unattended_run';
import type { NativeWhisperStats } from '../../ui/transcription/whisper_stats';
import { sampleProcessTree, type TreeUsage } from '../process_tree';
import { median } from '../stats';

const audio = process.env.QMR_BENCH_AUDIO ?? '';
const modelsFolder = process.env.QMR_BENCH_MODELS ?? '';
const whisperCli = process.env.QMR_BENCH_CLI ?? '';
const runs = Number(process.env.QMR_BENCH_RUNS ?? 3);
const threads = Number(process.env.QMR_BENCH_THREADS ?? 2);
const sizes = (process.env.QMR_BENCH_SIZES ?? 'base tiny').split(/\s+/).filter(Boolean);
/** What bench/offline wrote about the WebAssembly path, when it has run. */
const webAssemblyFile = process.env.QMR_BENCH_WASM ?? '';

const GOAL_APP_PER_CLI = 1.1;
const GOAL_SPEED: Record<string, number> = { base: 12, tiny: 25 };
const GOAL_PER_WASM = 4;
const GOAL_DETECTION_SECONDS = 1.5;
const GOAL_MEMORY_ABOVE = 300e6;
const RUN_TIMEOUT_MS = 3 * 3600_000;

if (!audio || !modelsFolder || !whisperCli) {
  throw new Error('run through bench/offline_native/run.sh (QMR_BENCH_AUDIO, QMR_BENCH_MODELS, QMR_BENCH_CLI)');
}

interface Run {
  wallSeconds: number;
  usage: TreeUsage;
}

interface AppRun extends Run {
  audioSeconds: number;
  stats: NativeWhisperStats;
}

interface CliRun extends Run {
  loadMs: number;
  encoderMs: number;
  encoderRuns: number;
  decoderMs: number;
  decoderRuns: number;
}

/** Real-time factors of the WebAssembly path by model size, from bench/offline. */
interface WebAssemblyFigures {
  audioSeconds: number;
  speed: Record<string, number>;
}

const modelFile = (size: string) => join(modelsFolder, `ggml-${size}-q8_0.bin`);

/** The model where the app's cache keeps what it downloaded from the hub's whisper.cpp repository. */
function cacheModel(home: string, size: string): void {
  const models = join(dataDirIn(home), 'models');
  mkdirSync(models, { recursive: true });
  copyFileSync(modelFile(size), join(models, `ggerganov_whisper.cpp_resolve_main_ggml-${size}-q8_0.bin`));
}

/** Nothing reaches the network: a model missing from the cache fails the run instead. */
const NO_HUB = { QMR_HUB_PREFIX: 'http://127.0.0.1:9/' };

async function runApp(size: string): Promise<AppRun> {
  let sampler: ReturnType<typeof sampleProcessTree> | undefined;
  try {
    const run = await runUnattended({
      input: audio,
      engine: 'whisper-local',
      settings: { whisperModel: size, audioLang: 'auto' },
      env: NO_HUB,
      prepare: (home) => cacheModel(home, size),
      timeoutMs: RUN_TIMEOUT_MS,
      onSpawn: (pid) => (sampler = sampleProcessTree(pid)),
    });
    const usage = sampler!.stop();
    const stats = run.report?.timings.native;
    if (run.report?.outcome !== 'done' || !stats) {
      throw new Error(`the unattended run failed: ${run.report?.error ?? run.stderr.slice(-3000)}`);
    }
    return { wallSeconds: run.elapsedMs / 1000, usage, audioSeconds: run.report.timings.audioSeconds ?? 0, stats };
  } finally {
    sampler?.stop();
  }
}

/** Runs a program to its end, sampling its process tree; fails with its error output. */
async function runWatched(command: string, args: string[], env: NodeJS.ProcessEnv): Promise<Run & { stderr: string }> {
  const started = performance.now();
  const child = spawn(command, args, { env, stdio: ['ignore', 'ignore', 'pipe'] });
  const sampler = sampleProcessTree(child.pid!);
  let stderr = '';
  child.stderr.on('data', (chunk: Buffer) => (stderr += chunk.toString()));
  try {
    const code = await new Promise<number | null>((done, fail) => {
      const timer = setTimeout(() => {
        child.kill('SIGKILL');
        fail(new Error(`${command} did not end in time`));
      }, RUN_TIMEOUT_MS);
      child.once('exit', (exitCode) => {
        clearTimeout(timer);
        done(exitCode);
      });
    });
    if (code !== 0) throw new Error(`${command} ended with ${code}:\n${stderr.slice(-3000)}`);
    return { wallSeconds: (performance.now() - started) / 1000, usage: sampler.stop(), stderr };
  } finally {
    sampler.stop();
  }
}

async function runCommandLine(size: string): Promise<Run> {
  const home = mkdtempSync(join(tmpdir(), 'qmr-bench-'));
  try {
    mkdirSync(join(home, 'runtime'), { mode: 0o700 });
    cacheModel(home, size);
    const args = ['transcribe', audio, '--engine', 'whisper-local', '--model', size, '--language', 'auto',
      '--format', 'srt', '--output', join(home, 'out.srt')];
    return await runWatched(appPath, args, appEnvironment(home, NO_HUB));
  } finally {
    rmSync(home, { recursive: true, force: true });
  }
}

/** "encode time = 1234.5 ms / 12 runs" and the like from whisper-cli's timings. */
function cliTiming(stderr: string, name: string): { ms: number; runs: number } {
  const match = new RegExp(`${name} time =\\s*([\\d.]+) ms(?: /\\s*(\\d+) runs)?`).exec(stderr);
  if (!match) throw new Error(`whisper-cli printed no ${name} time:\n${stderr.slice(-3000)}`);
  return { ms: Number(match[1]), runs: Number(match[2] ?? 1) };
}

async function runCli(size: string): Promise<CliRun> {
  const out = mkdtempSync(join(tmpdir(), 'qmr-bench-cli-'));
  try {
    const args = ['-m', modelFile(size), '-f', audio, '-t', String(threads), '-l', 'auto', '-bs', '1', '-nfa', '-mc', '0',
      '--dtw', `${size}`, '-ojf', '-of', join(out, 'cli')];
    const run = await runWatched(whisperCli, args, { ...process.env, GOMP_SPINCOUNT: '3000' });
    const encode = cliTiming(run.stderr, 'encode');
    const decode = cliTiming(run.stderr, 'decode');
    return { ...run, loadMs: cliTiming(run.stderr, 'load').ms, encoderMs: encode.ms, encoderRuns: encode.runs,
      decoderMs: decode.ms, decoderRuns: decode.runs };
  } finally {
    rmSync(out, { recursive: true, force: true });
  }
}

function webAssembly(): WebAssemblyFigures | undefined {
  if (!webAssemblyFile || !existsSync(webAssemblyFile)) return undefined;
  return JSON.parse(readFileSync(webAssemblyFile, 'utf8')) as WebAssemblyFigures;
}

const results = new Map<string, { app: AppRun[]; commandLine: Run[]; cli: CliRun[] }>();

function report(): void {
  const line = (name: string, value: string) => `  ${name.padEnd(58)} ${value}`;
  const mb = (bytes: number) => `${(bytes / 1e6).toFixed(0)} MB`;
  const wasm = webAssembly();
  const lines = [`Speech-like audio, ${threads} threads, medians of ${runs} run(s):`];
  for (const [size, { app, commandLine, cli }] of results) {
    const audioSeconds = app[0].audioSeconds;
    const of = <T>(list: T[], pick: (item: T) => number) => median(list.map(pick));
    const appWall = of(app, (run) => run.wallSeconds);
    const lineWall = of(commandLine, (run) => run.wallSeconds);
    const cliWall = of(cli, (run) => run.wallSeconds);
    const speed = audioSeconds / appWall;
    const goalSpeed = GOAL_SPEED[size] ? ` (goal ≥ ${GOAL_SPEED[size]})` : '';
    const stat = (pick: (stats: NativeWhisperStats) => number) => of(app, (run) => pick(run.stats));
    // Samples as 32-bit floats once, the model, and at most 300 MB beside them.
    const memoryGoal = audioSeconds * 16000 * 4 + statSync(modelFile(size)).size + GOAL_MEMORY_ABOVE;
    const memory = (list: Run[]) => of(list, (run) => run.usage.peakBytes);
    const processes = (list: Run[]) => Math.max(...list.map((run) => run.usage.processes));
    lines.push(
      `whisper ${size}, ${(audioSeconds / 60).toFixed(1)} min of audio (${mb(statSync(modelFile(size)).size)} model)`,
      '(a) the app, unattended (model in its cache, language detected)',
      line('wall time, process start to end', `${appWall.toFixed(1)} s`),
      line('speed: audio ÷ wall time', `${speed.toFixed(1)} × real time${goalSpeed}`),
      line('model load', `${stat((s) => s.loadSeconds).toFixed(2)} s`),
      line('language detection', `${stat((s) => s.detectionSeconds).toFixed(2)} s (goal < ${GOAL_DETECTION_SECONDS} s)`),
      line('windows / text tokens per window', `${stat((s) => s.windows)} / ${stat((s) => s.tokens / s.windows).toFixed(0)}`),
      line('encoder per window (whisper.cpp\'s timings)', `${stat((s) => s.encoderMsPerWindow).toFixed(0)} ms`),
      line('decoder per token (whisper.cpp\'s timings)', `${stat((s) => s.decoderMsPerToken).toFixed(2)} ms`),
      line('peak memory of all its processes (summed PSS)', `${mb(memory(app))} over ${processes(app)} processes (goal ≤ ${mb(memoryGoal)})`),
      '(b) the app\'s command line (model in its cache, language detected)',
      line('wall time, process start to end', `${lineWall.toFixed(1)} s`),
      line('speed: audio ÷ wall time', `${(audioSeconds / lineWall).toFixed(1)} × real time${goalSpeed}`),
      line('peak memory of all its processes (summed PSS)', `${mb(memory(commandLine))} over ${processes(commandLine)} processes (goal ≤ ${mb(memoryGoal)})`),
      '(c) whisper-cli, same file, model and options',
      line('wall time, process start to end', `${cliWall.toFixed(1)} s`),
      line('speed: audio ÷ wall time', `${(audioSeconds / cliWall).toFixed(1)} × real time`),
      line('model load', `${of(cli, (run) => run.loadMs / 1000).toFixed(2)} s`),
      // Detection takes one encoder run of its own before the windows.
      line('windows / decoder runs per window (timestamps and end included)',
        `${of(cli, (run) => run.encoderRuns - 1)} / ${of(cli, (run) => run.decoderRuns / Math.max(1, run.encoderRuns - 1)).toFixed(0)}`),
      line('encoder per run (detection\'s included)', `${of(cli, (run) => run.encoderMs / run.encoderRuns).toFixed(0)} ms`),
      line('decoder per token', `${of(cli, (run) => run.decoderMs / run.decoderRuns).toFixed(2)} ms`),
      line('peak memory (PSS)', mb(memory(cli))),
      '(d) ratios',
      line(`app unattended ÷ whisper-cli, wall time (goal ≤ ${GOAL_APP_PER_CLI})`, (appWall / cliWall).toFixed(2)),
      line(`app command line ÷ whisper-cli, wall time (goal ≤ ${GOAL_APP_PER_CLI})`, (lineWall / cliWall).toFixed(2)),
      wasm?.speed[size]
        ? line(`app unattended ÷ WebAssembly path, speed (goal ≥ ${GOAL_PER_WASM})`,
          `${(speed / wasm.speed[size]).toFixed(1)} (WebAssembly ${wasm.speed[size].toFixed(2)} × real time on ${(wasm.audioSeconds / 60).toFixed(1)} min of the same audio)`)
        : line('app ÷ WebAssembly path', 'not measured: run bench/offline/run.sh first'),
    );
  }
  console.log(lines.join('\n'));
}

const options = { iterations: 1, warmupIterations: 0, time: 0, warmupTime: 0 };

for (const size of sizes) {
  bench(
    `whisper ${size}: the app unattended and its command line, then whisper-cli, ${runs} time(s)`,
    async () => {
      const entry = { app: [] as AppRun[], commandLine: [] as Run[], cli: [] as CliRun[] };
      for (let i = 0; i < runs; i++) {
        entry.app.push(await runApp(size));
        entry.commandLine.push(await runCommandLine(size));
        entry.cli.push(await runCli(size));
      }
      results.set(size, entry);
      if (results.size === sizes.length) report();
    },
    options,
  );
}
