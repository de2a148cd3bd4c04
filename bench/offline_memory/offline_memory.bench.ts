/**
 * Peak memory of all the app's processes together (summed PSS, sampled twice a second: the web
 * engine runs several processes, and the offline engine one of its own) on offline jobs from the
 * app's command line, with a Whisper base sized model (random weights) in the app's cache:
 *
 * - idle: the app up with its page loaded, its job failing at once for want of a model (no hub);
 * - 10 seconds, 1 hour, and 20 hours of audio (5 minutes of speech, then a quiet noise floor); the
 *   long runs stop once half an hour of audio is transcribed, by which time memory has levelled:
 *   an earlier build held the whole decoded file before its first window, and this one holds at
 *   most 40 minutes of samples from its first piece on.
 *
 * Goal: no run above the idle app by more than the model file and 400 MB, whatever the file's
 * length. With QMR_APP_BEFORE the same runs go through an earlier build, for the figures before.
 * Run: bench/offline_memory/run.sh
 */
import { spawn } from 'node:child_process';
import { copyFileSync, mkdirSync, mkdtempSync, rmSync, statSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { bench } from 'vitest';
import { appEnvironment, appPath, dataDirIn } from '../../e2e/launch_app';
import { sampleProcessTree } from '../process_tree';

const folder = process.env.QMR_BENCH_FOLDER ?? '';
if (!folder) throw new Error('run through bench/offline_memory/run.sh (QMR_BENCH_FOLDER)');
const builds: [string, string][] = [['this build', appPath]];
if (process.env.QMR_APP_BEFORE) builds.unshift(['before', process.env.QMR_APP_BEFORE]);

const MODEL = join(folder, 'ggml-base-q8_0.bin');
const GOAL_ABOVE_IDLE = 400e6;
/** Where the long runs stop: half an hour of audio transcribed. */
const STOP_AFTER_SECONDS = 1800;
const LEVELLED_AFTER_MS = 4 * 60_000;
const NO_HUB = { QMR_HUB_PREFIX: 'http://127.0.0.1:9/' };

interface Run {
  label: string;
  peakBytes: number;
  wallSeconds: number;
}

async function runCommandLine(app: string, label: string, input: string, withModel: boolean, stopAtPercent?: number): Promise<Run> {
  const home = mkdtempSync(join(tmpdir(), 'qmr-bench-memory-'));
  try {
    mkdirSync(join(home, 'runtime'), { mode: 0o700 });
    if (withModel) {
      const models = join(dataDirIn(home), 'models');
      mkdirSync(models, { recursive: true });
      copyFileSync(MODEL, join(models, 'ggerganov_whisper.cpp_resolve_main_ggml-base-q8_0.bin'));
    }
    const args = ['transcribe', input, '--engine', 'whisper-local', '--model', 'base', '--language', 'en', '--output', join(home, 'out.txt')];
    const started = performance.now();
    const child = spawn(app, args, { env: appEnvironment(home, NO_HUB), stdio: ['ignore', 'ignore', 'pipe'] });
    const sampler = sampleProcessTree(child.pid!, 500);
    let stderr = '';
    let stopTimer: NodeJS.Timeout | undefined;
    child.stderr.on('data', (chunk: Buffer) => {
      stderr += chunk.toString();
      if (stopAtPercent === undefined) return;
      const reached = [...stderr.matchAll(/transcribing.* (\d+(?:\.\d+)?)%/g)].map((match) => Number(match[1]));
      if (reached.some((percent) => percent >= stopAtPercent)) child.kill('SIGTERM');
      // An earlier build reports only every tenth: it held the whole sound before it began, so a few
      // minutes into the transcription its memory has levelled too.
      if (reached.length > 0 && !stopTimer) stopTimer = setTimeout(() => child.kill('SIGTERM'), LEVELLED_AFTER_MS);
    });
    const code = await new Promise<number | null>((done) => child.once('exit', done));
    clearTimeout(stopTimer);
    const usage = sampler.stop();
    const failedAsMeant = !withModel && code === 1;
    if (code !== 0 && !failedAsMeant && stopAtPercent === undefined) throw new Error(`${label} ended with ${code}:\n${stderr.slice(-3000)}`);
    return { label, peakBytes: usage.peakBytes, wallSeconds: (performance.now() - started) / 1000 };
  } finally {
    rmSync(home, { recursive: true, force: true });
  }
}

const mb = (bytes: number) => `${(bytes / 1e6).toFixed(0)} MB`;

bench(
  'offline jobs: peak memory of all the app’s processes against the idle app',
  async () => {
    const model = statSync(MODEL).size;
    for (const [name, app] of builds) {
      const idle = await runCommandLine(app, 'idle', join(folder, 'ten-seconds.wav'), false);
      const runs = [
        await runCommandLine(app, '10 s', join(folder, 'ten-seconds.wav'), true),
        await runCommandLine(app, '1 h', join(folder, 'speech-then-quiet-1h.mp3'), true, (100 * STOP_AFTER_SECONDS) / 3600),
        await runCommandLine(app, '20 h', join(folder, 'speech-then-quiet-20h.mp3'), true, (100 * STOP_AFTER_SECONDS) / 72000),
      ];
      console.log(`\n${name} (${app}), long runs stopped after ${STOP_AFTER_SECONDS / 60} minutes of audio: idle app ${mb(idle.peakBytes)}; model file ${mb(model)}; goal: at most ${mb(model + GOAL_ABOVE_IDLE)} above idle`);
      for (const run of runs) {
        const above = run.peakBytes - idle.peakBytes;
        const verdict = above <= model + GOAL_ABOVE_IDLE ? 'meets the goal' : 'over the goal';
        console.log(`  ${run.label.padEnd(18)} peak ${mb(run.peakBytes).padStart(8)}   above idle ${mb(above).padStart(8)}   ${run.wallSeconds.toFixed(1)} s   ${verdict}`);
      }
    }
  },
  { iterations: 1, warmupIterations: 0, time: 0 },
);
