/**
 * Long recordings through the real app, unattended, with the "server" engine against a local
 * OpenAI-compatible server that answers at once: for each length, whether the run completes, its
 * wall time, and the peak memory of all the app's processes (proportional set sizes summed, the
 * web view's processes included). Goal: at most the 16-bit samples once plus 500 MB, and at most
 * 2.8 GB for twenty hours.
 * Run: bench/long_run/run.sh [hours...]
 */
import { statSync } from 'node:fs';
import { bench } from 'vitest';
import { runUnattended } from '../../e2e/unattended_run';
import { startOpenAiService, verboseAnswer } from '../../ui/transcription/testing/fake_services';
import { sampleProcessTree, type TreeUsage } from '../process_tree';

/** "hours:path" pairs, space separated. */
const recordings = (process.env.QMR_BENCH_RECORDINGS ?? '')
  .split(/\s+/)
  .filter(Boolean)
  .map((entry) => {
    const at = entry.indexOf(':');
    return { hours: Number(entry.slice(0, at)), path: entry.slice(at + 1) };
  });
const SAMPLE_BYTES_PER_SECOND = 16000 * 2;
const ROOM_BYTES = 500e6;
const TWENTY_HOUR_LIMIT = 2.8e9;
/** Memory is sampled this often, so that short peaks (a hand-over, a piece) are seen. */
const SAMPLE_MS = 250;

if (recordings.length === 0) throw new Error('run through bench/long_run/run.sh (QMR_BENCH_RECORDINGS)');

interface Outcome {
  hours: number;
  mp3Bytes: number;
  done: boolean;
  error?: string;
  wallSeconds: number;
  decodingSeconds: number;
  pieces: number;
  usage: TreeUsage;
}

const outcomes: Outcome[] = [];

// The service keeps nothing it received: twenty hours of WAV would only weigh on this process.
let answered = 0;
const service = await startOpenAiService({
  path: '/v1/audio/transcriptions',
  models: ['whisper-1'],
  respond: (call) => {
    const answer = verboseAnswer(call, answered++, 'english');
    service.requests.length = 0;
    service.calls.length = 0;
    return answer;
  },
});

async function run(hours: number, path: string): Promise<Outcome> {
  let sampler: ReturnType<typeof sampleProcessTree> | undefined;
  answered = 0;
  try {
    const run = await runUnattended({
      input: path,
      engine: 'server',
      settings: { serverUrl: `${service.url}/v1` },
      timeoutMs: 2 * 3600_000,
      onSpawn: (pid) => (sampler = sampleProcessTree(pid, SAMPLE_MS)),
    });
    const usage = sampler!.stop();
    const done = run.code === 0 && run.report?.outcome === 'done';
    return {
      hours,
      mp3Bytes: statSync(path).size,
      done,
      error: done ? undefined : (run.report?.error ?? `exit ${run.code}: ${run.stderr.slice(-2000)}`),
      wallSeconds: run.elapsedMs / 1000,
      decodingSeconds: run.report?.timings.statusSeconds.decoding ?? 0,
      pieces: answered,
      usage,
    };
  } finally {
    sampler?.stop();
  }
}

function report(): void {
  const gb = (bytes: number) => `${(bytes / 1e9).toFixed(2)} GB`;
  const lines = ['Unattended online runs through a local OpenAI-compatible server:'];
  for (const outcome of outcomes) {
    const samples = outcome.hours * 3600 * SAMPLE_BYTES_PER_SECOND;
    const goal = outcome.hours === 20 ? Math.min(samples + ROOM_BYTES, TWENTY_HOUR_LIMIT) : samples + ROOM_BYTES;
    const line = (name: string, value: string) => `  ${name.padEnd(50)} ${value}`;
    lines.push(
      `${outcome.hours} h (${(outcome.mp3Bytes / 1e6).toFixed(0)} MB MP3, ${gb(samples)} of 16-bit samples)`,
      line('completed', outcome.done ? `yes, ${outcome.pieces} pieces` : `no: ${outcome.error}`),
      line('wall time, process start to exit', `${outcome.wallSeconds.toFixed(1)} s`),
      line('  of which decoding (the pieces cut so far go up meanwhile)', `${outcome.decodingSeconds.toFixed(1)} s`),
      line('peak memory of the app\'s processes (summed PSS)', `${gb(outcome.usage.peakBytes)} over ${outcome.usage.processes} processes`),
      line('  goal', `at most ${gb(goal)}: ${outcome.usage.peakBytes <= goal ? 'met' : 'not met'}`),
      line('processor time of the app\'s processes', `${outcome.usage.cpuSeconds.toFixed(1)} s`),
    );
  }
  console.log(lines.join('\n'));
}

const options = { iterations: 1, warmupIterations: 0, time: 0, warmupTime: 0 };

for (const { hours, path } of recordings) {
  bench(
    `${hours} h, unattended online run`,
    async () => {
      outcomes.push(await run(hours, path));
      if (outcomes.length === recordings.length) {
        report();
        await service.close();
      }
    },
    options,
  );
}
