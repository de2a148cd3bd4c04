/**
 * Many files at once through `quillmere transcribe` (the real app, no window) against a local
 * OpenAI-compatible server.
 *
 * (a) 16 files of 5 minutes, the server answering each request after 3 s and working on up to 8 at
 *     once (more are answered 429 with a Retry-After of 1 s): wall time with --jobs 1, 2, 4 and 8.
 *     Goal: speed-up against one job at a time ≥ 0.8 × N. The process's start-up (the web engine)
 *     is the same in every run; the span from the first request to the end is shown beside it.
 * (b) One file of 2 hours (12 pieces) with --parallel-requests 1, 4 and 8: the same goal.
 * (c) One hour as WAV and as FLAC (the own server's upload format) through a link that the server
 *     reads at 4 MB/s: bytes per hour of speech (goal FLAC ≤ 60 % of WAV) and wall time (goal FLAC
 *     ≥ 1.6 × faster). Beside it, ffmpeg's own FLAC encoder at its strongest on the same audio: the
 *     speech here has a faint noise floor, which bounds what any lossless coder can save.
 * Run: bench/scale/run.sh [runs]
 */
import { spawn, spawnSync } from 'node:child_process';
import { copyFileSync, mkdirSync, mkdtempSync, rmSync, statSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterAll, bench } from 'vitest';
import { appEnvironment, appPath, dataDirIn } from '../../e2e/launch_app';
import { startOpenAiService } from '../../ui/transcription/testing/fake_services';
import { median } from '../stats';

const inputs = process.env.QMR_BENCH_INPUTS ?? '';
const RUNS = Number(process.env.QMR_BENCH_RUNS ?? 1);
const options = { iterations: RUNS, warmupIterations: 0, time: 0, warmupTime: 0 };
const ANSWER_AFTER_MS = 3000;
const LINK_BYTES_PER_SECOND = 4_000_000;
if (!inputs) throw new Error('run through bench/scale/run.sh (QMR_BENCH_INPUTS)');

const home = mkdtempSync(join(tmpdir(), 'qmr-bench-scale-'));
const work = join(home, 'work');
mkdirSync(work);
const files = Array.from({ length: 16 }, (_, i) => {
  const path = join(work, `episode-${String(i + 1).padStart(2, '0')}.wav`);
  copyFileSync(join(inputs, 'five.wav'), path);
  return path;
});

interface Measure {
  wall: number[];
  span: number[];
  bytes: number[];
}
const measures = new Map<string, Measure>();
function record(name: string, wall: number, span: number, bytes: number): void {
  const entry = measures.get(name) ?? { wall: [], span: [], bytes: [] };
  entry.wall.push(wall);
  entry.span.push(span);
  entry.bytes.push(bytes);
  measures.set(name, entry);
}

function writeSettings(settings: Record<string, unknown>): void {
  mkdirSync(dataDirIn(home), { recursive: true });
  writeFileSync(join(dataDirIn(home), 'settings.json'), JSON.stringify(settings, null, 2));
}

/** One command-line run; resolves to its wall time in seconds and the moment it ended. */
function transcribe(args: string[], serverUrl: string): Promise<{ seconds: number; endedAt: number }> {
  const out = mkdtempSync(join(home, 'out-'));
  const started = Date.now();
  const child = spawn(appPath, ['transcribe', ...args, '--engine', 'server', '--output', `${out}/`], {
    env: appEnvironment(home, { QMR_SERVER_URL: serverUrl }),
    cwd: work,
  });
  let stderr = '';
  child.stderr.on('data', (chunk: Buffer) => (stderr += chunk.toString()));
  return new Promise((resolve, reject) => {
    child.once('exit', (code) => {
      const endedAt = Date.now();
      rmSync(out, { recursive: true, force: true });
      if (code !== 0) reject(new Error(`exit ${code}\n${stderr.slice(-2000)}`));
      else resolve({ seconds: (endedAt - started) / 1000, endedAt });
    });
  });
}

/** Runs once against a fresh server and records wall time, the span from the first request, and bytes sent. */
async function measure(name: string, args: string[], server: Parameters<typeof startOpenAiService>[0]): Promise<void> {
  const arrivals: number[] = [];
  const service = await startOpenAiService({
    path: '/v1/audio/transcriptions',
    models: ['whisper-1'],
    ...server,
    respond: () => {
      arrivals.push(Date.now() - (server?.answerAfterMs ?? 0));
      return undefined;
    },
  });
  try {
    const { seconds, endedAt } = await transcribe(args, `${service.url}/v1`);
    const bytes = service.requests.reduce((sum, request) => sum + request.body.length, 0);
    record(name, seconds, (endedAt - Math.min(...arrivals)) / 1000, bytes);
  } finally {
    await service.close();
  }
}

const busyServer = { answerAfterMs: ANSWER_AFTER_MS, capacity: { calls: 8, retryAfter: '1' } };

for (const jobs of [1, 2, 4, 8]) {
  bench(`16 files × 5 min, --jobs ${jobs}`, async () => {
    writeSettings({ serverUploadFormat: 'wav' });
    await measure(`jobs ${jobs}`, [...files, '--jobs', String(jobs)], busyServer);
  }, options);
}

for (const requests of [1, 4, 8]) {
  bench(`one 2-hour file, --parallel-requests ${requests}`, async () => {
    writeSettings({ serverUploadFormat: 'wav' });
    await measure(`requests ${requests}`, [join(inputs, 'two_hours.wav'), '--parallel-requests', String(requests)], busyServer);
  }, options);
}

for (const format of ['wav', 'flac']) {
  bench(`one hour as ${format.toUpperCase()} at 4 MB/s`, async () => {
    writeSettings({ serverUploadFormat: format });
    await measure(`link ${format}`, [join(inputs, 'hour.wav')], { bytesPerSecond: LINK_BYTES_PER_SECOND });
  }, options);
}

afterAll(() => {
  const wall = (name: string) => median(measures.get(name)?.wall ?? []);
  const span = (name: string) => median(measures.get(name)?.span ?? []);
  const bytes = (name: string) => median(measures.get(name)?.bytes ?? []);
  const lines = ['', `Many files at once (medians of ${RUNS} run(s); wall = whole process, span = first request to end)`];
  const speedUps = (label: string, key: (n: number) => string, counts: number[]) => {
    for (const n of counts) {
      const byWall = wall(key(1)) / wall(key(n));
      const bySpan = span(key(1)) / span(key(n));
      lines.push(
        `  ${label} ${String(n).padStart(2)}: wall ${wall(key(n)).toFixed(1)} s (×${byWall.toFixed(2)}), ` +
          `span ${span(key(n)).toFixed(1)} s (×${bySpan.toFixed(2)}); goal ×${(0.8 * n).toFixed(1)}: ${bySpan >= 0.8 * n ? 'met' : 'missed'}`,
      );
    }
  };
  speedUps('16 × 5 min, jobs', (n) => `jobs ${n}`, [1, 2, 4, 8]);
  speedUps('2 h file, requests', (n) => `requests ${n}`, [1, 4, 8]);
  const wavBytes = bytes('link wav');
  const flacBytes = bytes('link flac');
  const ratio = flacBytes / wavBytes;
  lines.push(
    `  1 h upload: WAV ${(wavBytes / 1e6).toFixed(1)} MB, FLAC ${(flacBytes / 1e6).toFixed(1)} MB = ${(100 * ratio).toFixed(1)} % ` +
      `(goal ≤ 60 %: ${ratio <= 0.6 ? 'met' : 'missed'})`,
  );
  // The baseline beside it: ffmpeg's own FLAC encoder at its strongest setting, on the same hour.
  const reference = join(home, 'reference.flac');
  spawnSync('ffmpeg', ['-v', 'error', '-y', '-i', join(inputs, 'hour.wav'), '-c:a', 'flac', '-compression_level', '8', reference]);
  const referenceRatio = statSync(reference).size / statSync(join(inputs, 'hour.wav')).size;
  lines.push(`  baseline: ffmpeg's FLAC (compression level 8) on the same hour = ${(100 * referenceRatio).toFixed(1)} % of WAV`);
  const faster = wall('link wav') / wall('link flac');
  lines.push(
    `  1 h at 4 MB/s: WAV ${wall('link wav').toFixed(1)} s, FLAC ${wall('link flac').toFixed(1)} s = ×${faster.toFixed(2)} faster ` +
      `(goal ≥ ×1.6: ${faster >= 1.6 ? 'met' : 'missed'})`,
  );
  console.log(lines.join('\n'));
  rmSync(home, { recursive: true, force: true });
});
