import { describe, expect, it } from 'vitest';
import {
  encodeWav,
  floatCopy,
  readyPieces,
  samplesDuration,
  SAMPLE_RATE,
  splitAtQuietPoints,
  splitForLanes,
  writeWav,
  type AudioPiece,
  type Samples,
} from './audio_pieces';

/** Deterministic loud noise, so that only the windows a test silences are quiet. */
function noise(seconds: number): Float32Array {
  const samples = new Float32Array(seconds * SAMPLE_RATE);
  let state = 12345;
  for (let i = 0; i < samples.length; i++) {
    state = (state * 1103515245 + 12345) >>> 0;
    samples[i] = (state / 2 ** 32) * 1.6 - 0.8;
  }
  return samples;
}

function silence(from: number, samples: Float32Array, length = 4000): void {
  samples.fill(0, from, from + length);
}

describe('splitAtQuietPoints', () => {
  it('keeps 11 minutes whole when the pieces may be 10 minutes', () => {
    const samples = noise(660);
    const pieces = splitAtQuietPoints(samples, 600);
    expect(pieces).toHaveLength(1);
    expect(pieces[0].start).toBe(0);
    expect(pieces[0].data).toBe(samples);
  });

  it('cuts 12 minutes in the middle of the quietest window between 9:40 and 10:20, earlier on a tie', () => {
    const samples = noise(720);
    // Window starts of the search are 9_280_000 + k * 4000.
    silence(9_280_000 + 50 * 4000, samples);
    silence(9_280_000 + 100 * 4000, samples);
    silence(9_000_000, samples); // quieter place outside the search range
    const pieces = splitAtQuietPoints(samples, 600);

    const cut = 9_280_000 + 50 * 4000 + 2000;
    expect(pieces.map((piece) => [piece.start, piece.data.length])).toEqual([
      [0, cut],
      [cut / SAMPLE_RATE, samples.length - cut],
    ]);
    expect(cut / SAMPLE_RATE).toBeGreaterThan(580);
    expect(cut / SAMPLE_RATE).toBeLessThan(620);
    // Views into the one array, not copies.
    expect(pieces.every((piece) => piece.data.buffer === samples.buffer)).toBe(true);
    expect(pieces[1].data.byteOffset).toBe(cut * 4);
  });

  it('cuts silence every 10.125 s with 30-second pieces, the last piece running to the end', () => {
    const samples = new Float32Array(100 * SAMPLE_RATE);
    const pieces = splitAtQuietPoints(samples, 30);
    const lengths = pieces.map((piece) => piece.data.length);
    expect(lengths.slice(0, -1).every((length) => length === 162_000)).toBe(true);
    expect(lengths.reduce((sum, length) => sum + length, 0)).toBe(samples.length);
    expect(lengths.at(-1)!).toBeGreaterThan(0.125 * SAMPLE_RATE);
    expect(pieces.map((piece) => piece.start)).toEqual(pieces.map((_, i) => i * 10.125));
  });

  it('keeps the nominal end when no window lies far enough from the piece start', () => {
    const samples = new Float32Array(1200);
    const pieces = splitAtQuietPoints(samples, 1000 / SAMPLE_RATE);
    expect(pieces.map((piece) => piece.data.length)).toEqual([1000, 200]);
  });

  it('refuses a piece length below one sample instead of looping forever', () => {
    expect(() => splitAtQuietPoints(new Float32Array(10), 0)).toThrow(RangeError);
    expect(() => splitAtQuietPoints(new Float32Array(10), Number.NaN)).toThrow(RangeError);
  });
});

/**
 * The recording arriving in steps of `step` samples into a buffer of its whole length that holds
 * zeros where nothing has arrived yet (as a fresh buffer does): a cutter that looked past what has
 * arrived would find quiet there and cut elsewhere. Pieces are asked for after every step.
 */
function cutWhileArriving<T extends Samples>(whole: T, step: number, maxSeconds: number): AudioPiece<T>[] {
  const buffer = new (whole.constructor as new (length: number) => T)(whole.length);
  const pieces: AudioPiece<T>[] = [];
  let position = 0;
  for (let available = 0; ; ) {
    available = Math.min(whole.length, available + step);
    buffer.set(whole.subarray(available - Math.min(step, available), available) as never, available - Math.min(step, available));
    const complete = available === whole.length;
    for (const piece of readyPieces(buffer, available, complete, position, maxSeconds)) {
      // A piece is given once its samples are all there.
      expect(position + piece.data.length).toBeLessThanOrEqual(available);
      pieces.push(piece);
      position += piece.data.length;
    }
    if (complete) return pieces;
  }
}

const shape = (pieces: AudioPiece[]) => pieces.map((piece) => [piece.start, piece.data.length, piece.data.byteOffset]);

describe('splitForLanes', () => {
  it.each([
    // minutes, lanes, pieces of at most 10 minutes
    [120, 4, 12],
    [120, 8, 16],
    [120, 16, 16],
    [11, 8, 8],
    [2.5, 8, 2],
    [1.5, 8, 1],
  ])('fills every lane of each round: %d minutes in %i lanes make %i pieces', (minutes, lanes, count) => {
    // Silence everywhere: every cut may move up to 20 s from its planned place.
    const samples = new Int16Array(minutes * 60 * SAMPLE_RATE);
    const pieces = splitForLanes(samples, 600, lanes);
    expect(pieces).toHaveLength(count);
    expect(pieces.reduce((sum, piece) => sum + piece.data.length, 0)).toBe(samples.length);
    if (count > 1) expect(Math.max(...pieces.map((piece) => piece.data.length / SAMPLE_RATE))).toBeLessThanOrEqual(620);
  });
});

describe('readyPieces', () => {
  /** Noise with a few quiet windows scattered over it, so that cuts move away from their nominal places. */
  function quietlyMarked(seconds: number, seed: number): Float32Array {
    const samples = noise(seconds);
    let state = seed;
    for (let i = 0; i < seconds / 7; i++) {
      state = (state * 1103515245 + 12345) >>> 0;
      silence(state % (samples.length - 4000), samples, 1000 + (state % 3000));
    }
    return samples;
  }

  const piece = 30 * SAMPLE_RATE;
  it.each([
    ['just under 1.1 pieces', 1.1 * piece - 1, 65536],
    ['exactly 1.1 pieces', 1.1 * piece, 100_000],
    ['one sample over 1.1 pieces', 1.1 * piece + 1, 65536],
    ['one piece and 10 s, ending inside the first search radius', piece + 10 * SAMPLE_RATE, 4096],
    ['three pieces and 5 s, ending inside the third search radius', 3 * piece + 5 * SAMPLE_RATE, 262_144],
    ['twenty pieces, arriving in uneven steps', 20 * piece + 12_345, 77_777],
    ['twenty pieces, arriving whole', 20 * piece + 12_345, 20 * piece + 12_345],
  ])('gives the pieces of the whole recording for %s', (_, length, step) => {
    const whole = quietlyMarked(Math.ceil(length / SAMPLE_RATE), length).subarray(0, length);
    const expected = splitAtQuietPoints(whole, 30);
    const arrived = cutWhileArriving(whole, step, 30);
    // The same places in buffers of the same content: the same samples.
    expect(shape(arrived)).toEqual(shape(expected));
  });

  it('cuts 16-bit samples as they arrive as the whole recording does', () => {
    const floats = quietlyMarked(200, 99);
    const whole = new Int16Array(floats.length);
    for (let i = 0; i < floats.length; i++) whole[i] = Math.round(floats[i] * 32767);
    expect(shape(cutWhileArriving(whole, 262_144, 30))).toEqual(shape(splitAtQuietPoints(whole, 30)));
  });

  it('gives a cut as soon as 20.25 s past its nominal place have arrived, and the last piece only at the end', () => {
    const samples = noise(100);
    expect(readyPieces(samples, piece + 324_000 - 1, false, 0, 30)).toEqual([]);
    expect(readyPieces(samples, piece + 324_000, false, 0, 30)).toHaveLength(1);
    const beforeTheEnd = readyPieces(samples, samples.length, false, 0, 30);
    const all = readyPieces(samples, samples.length, true, 0, 30);
    expect(all.length).toBeGreaterThan(beforeTheEnd.length);
    expect(shape(all.slice(0, beforeTheEnd.length))).toEqual(shape(beforeTheEnd));
  });
});

describe('encodeWav', () => {
  it('writes a 44-byte mono 16 kHz PCM header before the samples', () => {
    const bytes = encodeWav(new Float32Array(16000));
    const view = new DataView(bytes.buffer);
    const text = (offset: number) => String.fromCharCode(...bytes.subarray(offset, offset + 4));
    expect(bytes.length).toBe(32044);
    expect([text(0), text(8), text(12), text(36)]).toEqual(['RIFF', 'WAVE', 'fmt ', 'data']);
    expect(view.getUint32(4, true)).toBe(32036);
    expect(view.getUint32(16, true)).toBe(16);
    expect([view.getUint16(20, true), view.getUint16(22, true)]).toEqual([1, 1]);
    expect([view.getUint32(24, true), view.getUint32(28, true)]).toEqual([16000, 32000]);
    expect([view.getUint16(32, true), view.getUint16(34, true)]).toEqual([2, 16]);
    expect(view.getUint32(40, true)).toBe(32000);
  });

  it('clamps, scales by 32767 and truncates toward zero', () => {
    const input = Float32Array.from([1, -1, 0.5, -0.5, 3, -3, Number.NaN, 0.99999, -0.99999, -32768 / 32768]);
    const bytes = encodeWav(input);
    const view = new DataView(bytes.buffer);
    const values = Array.from(input, (_, i) => view.getInt16(44 + 2 * i, true));
    expect(values).toEqual([32767, -32767, 16383, -16383, 32767, -32767, 0, 32766, -32766, -32767]);
  });

  it('encodes a view of a larger array from the view start only', () => {
    const whole = Float32Array.from([0.25, 0.5, 0.75]);
    const bytes = encodeWav(whole.subarray(1));
    expect(bytes.length).toBe(48);
    expect(new DataView(bytes.buffer).getInt16(44, true)).toBe(16383);
  });
});

/** 16-bit speech-like bursts with pauses of varying depth, and runs of equal quiet windows for ties. */
function speechLike16(seconds: number): Int16Array {
  const samples = new Int16Array(seconds * SAMPLE_RATE);
  let state = 99;
  const random = () => ((state = (state * 1103515245 + 12345) >>> 0) / 2 ** 32);
  for (let i = 0; i < samples.length; ) {
    const loud = i % 3 === 0 ? 32767 : 4000 + random() * 20000;
    for (const end = Math.min(samples.length, i + 3000 + random() * 9000); i < end; i++) {
      samples[i] = Math.round((random() * 2 - 1) * loud);
    }
    const quiet = random() < 0.3 ? 0 : 2 + random() * 40;
    for (const end = Math.min(samples.length, i + random() * 12000); i < end; i++) samples[i] = Math.round((random() * 2 - 1) * quiet);
  }
  return samples;
}

describe('16-bit samples give exactly what their floats (value / 32768) gave', () => {
  it('encodes every 16-bit value to the same WAV bytes', () => {
    const all = Int16Array.from({ length: 65536 }, (_, i) => i - 32768);
    const wav = encodeWav(all);
    expect(Buffer.from(wav).equals(Buffer.from(encodeWav(floatCopy(all))))).toBe(true);
    const view = new DataView(wav.buffer);
    expect([view.getInt16(44, true), view.getInt16(44 + 2 * 65535, true)]).toEqual([-32767, 32766]);
  });

  it('cuts at the same places, ties included, and encodes the same pieces', () => {
    const samples = speechLike16(25 * 60);
    for (const seconds of [600, 30]) {
      const pieces = splitAtQuietPoints(samples, seconds);
      const floatPieces = splitAtQuietPoints(floatCopy(samples), seconds);
      expect(pieces.map((piece) => [piece.start, piece.data.length])).toEqual(
        floatPieces.map((piece) => [piece.start, piece.data.length]),
      );
      for (const index of [0, Math.floor(pieces.length / 2), pieces.length - 1]) {
        expect(Buffer.from(encodeWav(pieces[index].data)).equals(Buffer.from(encodeWav(floatPieces[index].data)))).toBe(true);
      }
    }
  }, 60_000);

  it('writes a WAV file into a larger buffer at an odd offset', () => {
    const samples = Int16Array.from([1000, -1000, 7]);
    const target = new Uint8Array(3 + 50);
    writeWav(samples, target, 3);
    expect(Buffer.from(target.subarray(3)).equals(Buffer.from(encodeWav(samples)))).toBe(true);
  });

  it('copies a piece into floats of its own', () => {
    const whole = Int16Array.from([5, -32768, 16384, 0]);
    const floats = floatCopy(whole.subarray(1));
    expect(Array.from(floats)).toEqual([-1, 0.5, 0]);
    expect(floats.buffer.byteLength).toBe(12);
    const view = Float32Array.from([0.5, 0.25]).subarray(1);
    expect(Array.from(floatCopy(view))).toEqual([0.25]);
    expect(floatCopy(view).buffer.byteLength).toBe(4);
  });
});

it('gives the duration of samples in seconds', () => {
  expect(samplesDuration(new Float32Array(24000))).toBe(1.5);
});
