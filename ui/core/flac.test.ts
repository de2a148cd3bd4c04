import { execFileSync } from 'node:child_process';
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterAll, describe, expect, it } from 'vitest';
import { encodeWav, uploadPcm } from './audio_pieces';
import { encodeFlac } from './flac';
import { lpcCandidates } from './flac_lpc';

const dir = mkdtempSync(join(tmpdir(), 'qmr-flac-'));
afterAll(() => rmSync(dir, { recursive: true, force: true }));

let fileNumber = 0;
function writeTemp(bytes: Uint8Array, extension: string): string {
  const path = join(dir, `${fileNumber++}.${extension}`);
  writeFileSync(path, bytes);
  return path;
}

/** The samples another program's FLAC decoder reads from the file, as 16-bit values. */
function decodedBy(program: 'ffmpeg' | 'sox', path: string): Int16Array {
  const raw =
    program === 'ffmpeg'
      ? execFileSync('ffmpeg', ['-v', 'error', '-i', path, '-f', 's16le', '-acodec', 'pcm_s16le', '-'], { maxBuffer: 1 << 28 })
      : execFileSync('sox', [path, '-t', 's16', '-'], { maxBuffer: 1 << 28 });
  return new Int16Array(raw.buffer, raw.byteOffset, raw.length / 2);
}

function random(seed: number): () => number {
  let state = seed;
  return () => (state = (state * 1103515245 + 12345) >>> 0) / 2 ** 32;
}

/** Voiced bursts (a few harmonics with noise) between pauses, silence and the extreme values. */
function speechLike(length: number, seed = 7): Float32Array {
  const next = random(seed);
  const out = new Float32Array(length);
  let i = 0;
  while (i < length) {
    const pitch = 90 + next() * 150;
    const loud = 0.05 + next() * 0.6;
    for (const end = Math.min(length, i + 4000 + next() * 12000); i < end; i++) {
      const t = i / 16000;
      let v = 0;
      for (let h = 1; h <= 5; h++) v += Math.sin(2 * Math.PI * pitch * h * t) / h;
      out[i] = loud * 0.5 * v + (next() - 0.5) * 0.01;
    }
    const quiet = next() < 0.5 ? 0 : 0.001;
    for (const end = Math.min(length, i + next() * 8000); i < end; i++) out[i] = (next() - 0.5) * quiet;
  }
  return out;
}

/**
 * White noise through a chain of sharp two-pole resonators, scaled to peak at `peak`: a signal that a
 * fixed predictor codes poorly and only linear prediction of order 12 follows closely.
 */
function resonances(length: number, peak: number): Int16Array {
  const next = random(9);
  let signal = Float64Array.from({ length }, () => next() - 0.5);
  for (const frequency of [500, 1300, 2200, 3300, 4600, 6000]) {
    const radius = 0.995;
    const a1 = 2 * radius * Math.cos((2 * Math.PI * frequency) / 16000);
    const a2 = -radius * radius;
    const out = new Float64Array(length);
    for (let i = 0; i < length; i++) out[i] = signal[i] + a1 * (out[i - 1] ?? 0) + a2 * (out[i - 2] ?? 0);
    signal = out;
  }
  let largest = 0;
  for (const v of signal) largest = Math.max(largest, Math.abs(v));
  return Int16Array.from(signal, (v) => Math.round((v / largest) * peak));
}

describe('encodeFlac', () => {
  it('decodes, by ffmpeg and by sox, to exactly the samples of the WAV path', () => {
    const next = random(3);
    const cases: Record<string, Float32Array | Int16Array> = {
      speech: speechLike(16000 * 20),
      whiteNoiseAtFullScale: Float32Array.from({ length: 9000 }, () => next() * 2 - 1),
      extremes: Int16Array.from({ length: 5000 }, (_, i) => (i % 3 === 0 ? 32767 : i % 3 === 1 ? -32768 : 0)),
      spikeInSilence: Int16Array.from({ length: 4096 * 2 }, (_, i) => (i === 5000 ? -32768 : 0)),
      silence: new Int16Array(3000),
      // Narrow resonances that only a high prediction order follows, at full scale, where the
      // largest prediction sums and residuals arise.
      resonances: resonances(4096, 32767),
      quietResonances: resonances(2048, 40),
      oneSample: Int16Array.of(-123),
      underOneBlock: speechLike(300, 11),
      oneBlockAndOne: speechLike(4097, 12),
      shortLastBlock: speechLike(3 * 1024 + 700, 13),
    };
    for (const [name, samples] of Object.entries(cases)) {
      const pcm = uploadPcm(samples);
      const wav = encodeWav(samples);
      expect(Buffer.from(wav.subarray(44)).equals(Buffer.from(pcm.buffer)), name).toBe(true);
      const path = writeTemp(encodeFlac(pcm), 'flac');
      for (const program of ['ffmpeg', 'sox'] as const) {
        expect(Buffer.from(decodedBy(program, path).buffer).equals(Buffer.from(pcm.buffer)), `${name} by ${program}`).toBe(true);
      }
    }
  }, 120_000);

  it('makes speech with pauses much smaller than WAV, and noise no bigger than WAV', () => {
    const speech = uploadPcm(speechLike(16000 * 60));
    expect(encodeFlac(speech).length).toBeLessThan(0.6 * encodeWav(speech).length);
    const next = random(5);
    const noise = Int16Array.from({ length: 16000 * 5 }, () => Math.floor(next() * 65536) - 32768);
    // A verbatim block costs at most 10 bytes of frame beyond its samples.
    expect(encodeFlac(noise).length).toBeLessThanOrEqual(encodeWav(noise).length + 10 * Math.ceil(noise.length / 1024));
  }, 30_000);

  it('predicts narrow resonances with an order above 8', () => {
    const bytes = encodeFlac(resonances(1024, 32767));
    // STREAMINFO (42 bytes), then the first frame's header: sync, size and rate, channels and bits,
    // frame number, CRC-8; then the subframe header, 0b1xxxxx0 for linear prediction of order xxxxx + 1.
    const subframe = bytes[42 + 6];
    expect(subframe >> 6).toBe(1);
    expect(((subframe >> 1) & 0x1f) + 1).toBeGreaterThan(8);
  });

  it('keeps every prediction sum within 32 bits, for decoders that add in 32 bits', () => {
    for (const samples of [resonances(1024, 32767), Int16Array.from({ length: 1024 }, (_, i) => (i % 2 ? 32767 : -32768))]) {
      for (const { coefficients } of lpcCandidates(samples, 15)) {
        const magnitudeSum = coefficients.reduce((sum, q) => sum + Math.abs(q), 0);
        expect(magnitudeSum * 32768).toBeLessThan(2 ** 31);
      }
    }
  });

  it('writes a STREAMINFO block with the rate, the size and the number of samples', () => {
    const bytes = encodeFlac(new Int16Array(10000));
    const view = new DataView(bytes.buffer);
    expect(String.fromCharCode(...bytes.subarray(0, 4))).toBe('fLaC');
    expect(bytes[4]).toBe(0x80);
    expect(view.getUint16(8)).toBe(1024);
    expect(view.getUint16(10)).toBe(1024);
    // 20 bits of rate, 3 of channels − 1, 5 of bits − 1, 36 of samples
    const packed = view.getBigUint64(18);
    expect(Number(packed >> 44n)).toBe(16000);
    expect(Number((packed >> 41n) & 7n)).toBe(0);
    expect(Number((packed >> 36n) & 31n)).toBe(15);
    expect(Number(packed & 0xfffffffffn)).toBe(10000);
  });
});
