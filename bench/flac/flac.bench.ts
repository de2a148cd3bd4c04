/**
 * The upload encoder on one hour of speech-like audio at 16 kHz mono (bench/speech_hour.sh: speech
 * with a faint noise floor, which bounds what any lossless coder can save): bytes as a share of the
 * WAV the upload would otherwise be (goal ≤ 60 %), the reference encoders on the same hour (ffmpeg at
 * compression level 8; `flac -8` and `flac --best -e` when the tool is installed), and the time our
 * encoder takes for the hour, which the page spends before an upload. The encoded hour is decoded by
 * ffmpeg once and compared with the input.
 * Run: bench/flac/run.sh [runs]
 */
import { execFileSync, spawnSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync, statSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterAll, bench } from 'vitest';
import { encodeWav } from '../../ui/core/audio_pieces';
import { encodeFlac } from '../../ui/core/flac';
import { median } from '../stats';

const inputs = process.env.QMR_BENCH_INPUTS ?? '';
const RUNS = Number(process.env.QMR_BENCH_RUNS ?? 5);
if (!inputs) throw new Error('run through bench/flac/run.sh (QMR_BENCH_INPUTS)');
const hourWav = join(inputs, 'hour.wav');
const home = mkdtempSync(join(tmpdir(), 'qmr-bench-flac-'));

/** The samples of a 16-bit WAV file (its "data" chunk, wherever the other chunks put it). */
function wavSamples(path: string): Int16Array {
  const bytes = readFileSync(path);
  let offset = 12;
  while (bytes.toString('latin1', offset, offset + 4) !== 'data') offset += 8 + bytes.readUInt32LE(offset + 4);
  const data = new Uint8Array(bytes.subarray(offset + 8, offset + 8 + bytes.readUInt32LE(offset + 4)));
  return new Int16Array(data.buffer);
}

const pcm = wavSamples(hourWav);
// The WAV an upload would otherwise send: the same samples after a 44-byte header.
const wavBytes = encodeWav(new Float32Array(0)).length + pcm.byteLength;
const seconds: number[] = [];
let encoded: Uint8Array = new Uint8Array(0);

bench(
  'encodeFlac, one hour',
  () => {
    const started = performance.now();
    encoded = encodeFlac(pcm);
    seconds.push((performance.now() - started) / 1000);
  },
  { iterations: RUNS, warmupIterations: 0, time: 0, warmupTime: 0 },
);

/** Bytes of the hour as the given encoder command writes it to `output`, or null when it is not installed. */
function referenceBytes(command: string, args: string[], output: string): number | null {
  const result = spawnSync(command, args, { stdio: 'ignore' });
  return result.status === 0 ? statSync(output).size : null;
}

afterAll(() => {
  const ours = join(home, 'ours.flac');
  writeFileSync(ours, encoded);
  const decoded = execFileSync('ffmpeg', ['-v', 'error', '-i', ours, '-f', 's16le', '-'], { maxBuffer: 2 * pcm.byteLength + 1024 });
  const lossless = Buffer.from(pcm.buffer).equals(decoded);
  const share = (bytes: number | null) => (bytes === null ? 'not installed' : `${((100 * bytes) / wavBytes).toFixed(2)} % of WAV`);
  const reference = join(home, 'reference.flac');
  const lines = [
    '',
    `FLAC for uploads, one hour of speech at 16 kHz mono (WAV ${(wavBytes / 1e6).toFixed(1)} MB)`,
    `  ours: ${(encoded.length / 1e6).toFixed(1)} MB = ${share(encoded.length)} (goal ≤ 60 %: ${encoded.length <= 0.6 * wavBytes ? 'met' : 'missed'}); ` +
      `decodes to the input: ${lossless ? 'yes' : 'NO'}`,
    `  encode time per hour: median ${median(seconds).toFixed(2)} s of ${seconds.length} run(s) (${seconds.map((s) => s.toFixed(2)).join(', ')})`,
    `  ffmpeg -compression_level 8: ${share(referenceBytes('ffmpeg', ['-v', 'error', '-y', '-i', hourWav, '-c:a', 'flac', '-compression_level', '8', reference], reference))}`,
    `  flac -8: ${share(referenceBytes('flac', ['-s', '-f', '-8', hourWav, '-o', reference], reference))}`,
    `  flac --best -e: ${share(referenceBytes('flac', ['-s', '-f', '--best', '-e', hourWav, '-o', reference], reference))}`,
  ];
  console.log(lines.join('\n'));
  rmSync(home, { recursive: true, force: true });
});
