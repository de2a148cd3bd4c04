/**
 * Long audio cut into pieces at quiet points, and 16-bit WAV encoding of samples for upload.
 *
 * Samples are 16 kHz mono in one of two forms: the host's decoder gives signed 16-bit values, the
 * page's own decoder floats in -1..1. The 16-bit form stands for the floats value / 32768 and is
 * never converted as a whole: cuts and WAV pieces come out exactly as they would from those floats,
 * and only the piece that a model works on is turned into floats (`floatCopy`).
 */

export const SAMPLE_RATE = 16000;

export type Samples = Int16Array | Float32Array;

export interface AudioPiece<T extends Samples = Samples> {
  /** Seconds from the beginning of the file. */
  start: number;
  /** A view into the whole sample array, not a copy. */
  data: T;
}

export function samplesDuration(samples: Samples): number {
  return samples.length / SAMPLE_RATE;
}

/**
 * The samples as floats in -1..1 (16-bit values divided by 32768) in a buffer of their own, one
 * piece at a time: a model's input, or what is handed over to a worker without the rest of the recording.
 */
export function floatCopy(samples: Samples): Float32Array {
  if (samples instanceof Float32Array) return samples.slice();
  const floats = new Float32Array(samples.length);
  for (let i = 0; i < samples.length; i++) floats[i] = samples[i] / 32768;
  return floats;
}

const WINDOW = 4000; // 0.25 s
const SEARCH_RADIUS = 320000; // 20 s either side of the nominal end
const MIN_PIECE = SAMPLE_RATE; // a searched cut lies more than one second after the piece start
const ENERGY_STRIDE = 4; // every fourth sample is enough to find a quiet window, at a quarter of the cost

/**
 * The sum of squares over every fourth sample of the window. For 16-bit samples the sum of the
 * integer squares is exact and is 2^30 times the sum over the floats they stand for (each of those
 * squares is an exact multiple of 2^-30, and no partial sum comes near 2^53), so the quietest
 * window, ties included, is the same in both forms.
 */
function windowEnergy(samples: Samples, start: number): number {
  let energy = 0;
  for (let k = start; k < start + WINDOW; k += ENERGY_STRIDE) energy += samples[k] * samples[k];
  return energy;
}

/**
 * The middle of the quietest window near `end`, or `end` itself when no window qualifies. `total`
 * is the recording's length; any length of at least `end` + `CUT_LOOKAHEAD` gives the same cut.
 */
function quietCut(samples: Samples, pieceStart: number, end: number, total: number): number {
  let cut = end;
  let lowest = Infinity;
  const limit = Math.min(total - WINDOW, end + SEARCH_RADIUS);
  for (let start = end - SEARCH_RADIUS; start < limit; start += WINDOW) {
    if (start <= pieceStart + MIN_PIECE) continue;
    const energy = windowEnergy(samples, start);
    // Strictly lower: on equal energy the earlier window keeps the cut.
    if (energy < lowest) {
      lowest = energy;
      cut = start + WINDOW / 2;
    }
  }
  return cut;
}

/** Samples past a nominal end that decide its cut: the search radius and one window. */
const CUT_LOOKAHEAD = SEARCH_RADIUS + WINDOW;

function pieceLengthOf(maxSeconds: number): number {
  const pieceLength = Math.floor(maxSeconds * SAMPLE_RATE);
  // A zero length would never advance past the first piece.
  if (!(pieceLength >= 1)) throw new RangeError(`piece length too short: ${maxSeconds} s`);
  return pieceLength;
}

/**
 * Pieces of about `maxSeconds` each, every cut moved to the quietest quarter-second within 20 s of
 * its nominal place. Audio up to 10 % longer than `maxSeconds` stays whole.
 */
export function splitAtQuietPoints<T extends Samples>(samples: T, maxSeconds: number): AudioPiece<T>[] {
  return readyPieces(samples, samples.length, true, 0, maxSeconds);
}

/**
 * About how many pieces `splitAtQuietPoints` makes of `length` samples: cuts may move up to 20 s
 * either way, so a last stretch shorter than that may or may not make a piece of its own.
 */
export function estimatedPieceCount(length: number, maxSeconds: number): number {
  const pieceLength = pieceLengthOf(maxSeconds);
  if (length <= 1.1 * pieceLength) return 1;
  return Math.max(1, Math.ceil((length - SEARCH_RADIUS) / pieceLength));
}

/** Pieces sent side by side are not made shorter than this: each one is a request of its own. */
const SHORTEST_LANE_PIECE = 60 * SAMPLE_RATE;

/**
 * The pieces of a whole recording that go `lanes` at a time (one lane: `splitAtQuietPoints`), as
 * many as fill every lane in each round. A 2-hour file in pieces of at most 10 minutes makes 12,
 * which 8 lanes take in a round of 8 and one of 4; in 16 pieces of about 7.5 minutes both rounds
 * are full. The cuts are planned at even places, each then moved to the quietest quarter-second
 * within 20 s, so that exactly that many pieces come out; none is planned under a minute.
 */
export function splitForLanes<T extends Samples>(samples: T, maxSeconds: number, lanes: number): AudioPiece<T>[] {
  const count = estimatedPieceCount(samples.length, maxSeconds);
  const filled = Math.ceil(count / lanes) * lanes;
  const even = Math.max(count, Math.min(filled, Math.floor(samples.length / SHORTEST_LANE_PIECE)));
  if (lanes <= 1 || even <= 1) return splitAtQuietPoints(samples, maxSeconds);
  const pieces: AudioPiece<T>[] = [];
  let position = 0;
  for (let k = 1; k <= even; k++) {
    const end = Math.round((k * samples.length) / even);
    const cut = k < even ? quietCut(samples, position, end, samples.length) : end;
    pieces.push({ start: position / SAMPLE_RATE, data: samples.subarray(position, cut) as T });
    position = cut;
  }
  return pieces;
}

/**
 * The pieces of a recording that is still arriving, as soon as each can be told: exactly those
 * `splitAtQuietPoints` gives on the whole recording. `samples` holds the first `available` samples
 * (it may have room for more); `complete` says that they are all there is. The pieces start at
 * `position` (the end of the last piece given before, or 0) and are views into `samples`.
 *
 * A cut is known once the samples reach 20.25 s past its nominal place (the search then cannot
 * depend on where the recording ends), the last piece once the recording is complete, and whether
 * the recording is cut at all once it is longer than 1.1 pieces.
 */
export function readyPieces<T extends Samples>(
  samples: T,
  available: number,
  complete: boolean,
  position: number,
  maxSeconds: number,
): AudioPiece<T>[] {
  const pieceLength = pieceLengthOf(maxSeconds);
  if (available <= 1.1 * pieceLength) {
    if (!complete || position > 0) return [];
    // A whole recording that stays in one piece is handed on as it is.
    return [{ start: 0, data: available === samples.length ? samples : (samples.subarray(0, available) as T) }];
  }
  const pieces: AudioPiece<T>[] = [];
  while (complete ? position < available : position + pieceLength + CUT_LOOKAHEAD <= available) {
    const end = complete ? Math.min(available, position + pieceLength) : position + pieceLength;
    const cut = end < available ? quietCut(samples, position, end, available) : end;
    pieces.push({ start: position / SAMPLE_RATE, data: samples.subarray(position, cut) as T });
    position = cut;
  }
  return pieces;
}

const WAV_HEADER_BYTES = 44;
/** A 16-bit value v stands for v / 32768 and is written as that float times 32767, truncated. */
const PCM16_TO_WAV = 32767 / 32768;

function writeAscii(view: DataView, offset: number, text: string): void {
  for (let i = 0; i < text.length; i++) view.setUint8(offset + i, text.charCodeAt(i));
}

/** The size in bytes of the WAV file of these samples. */
export function wavLength(samples: Samples): number {
  return WAV_HEADER_BYTES + 2 * samples.length;
}

/**
 * Writes the WAV file of the samples into `target` at `offset` (`wavLength` bytes), so that a
 * request body can hold it without a second copy.
 */
export function writeWav(samples: Samples, target: Uint8Array, offset: number): void {
  const count = samples.length;
  const dataBytes = 2 * count;
  const view = new DataView(target.buffer, target.byteOffset + offset, WAV_HEADER_BYTES);
  writeAscii(view, 0, 'RIFF');
  view.setUint32(4, 36 + dataBytes, true);
  writeAscii(view, 8, 'WAVE');
  writeAscii(view, 12, 'fmt ');
  view.setUint32(16, 16, true);
  view.setUint16(20, 1, true); // PCM
  view.setUint16(22, 1, true); // mono
  view.setUint32(24, SAMPLE_RATE, true);
  view.setUint32(28, SAMPLE_RATE * 2, true);
  view.setUint16(32, 2, true);
  view.setUint16(34, 16, true);
  writeAscii(view, 36, 'data');
  view.setUint32(40, dataBytes, true);

  // The page's platforms are all little-endian, which is the byte order WAV wants. An Int16Array
  // needs an even offset; otherwise the samples go through a small aligned buffer.
  const start = target.byteOffset + offset + WAV_HEADER_BYTES;
  if (start % 2 === 0) {
    writePcm(samples, new Int16Array(target.buffer, start, count));
    return;
  }
  const pcm = new Int16Array(count);
  writePcm(samples, pcm);
  target.set(new Uint8Array(pcm.buffer), offset + WAV_HEADER_BYTES);
}

/**
 * Storing a number into an Int16Array truncates it toward zero (and turns NaN into 0). Floats are
 * clamped to -1..1 and scaled by 32767. For a 16-bit value v, v × 32767 / 32768 is exact in double
 * precision and equals the float path's (v / 32768) × 32767, so both forms give the same bytes.
 */
function writePcm(samples: Samples, pcm: Int16Array): void {
  const count = samples.length;
  if (samples instanceof Int16Array) {
    for (let i = 0; i < count; i++) pcm[i] = samples[i] * PCM16_TO_WAV;
    return;
  }
  for (let i = 0; i < count; i++) {
    const v = samples[i];
    pcm[i] = (v > 1 ? 1 : v < -1 ? -1 : v) * 32767;
  }
}

/**
 * The 16-bit values a WAV piece of these samples holds, in an array of their own: what every other
 * upload format encodes, so that all of them carry exactly the same samples.
 */
export function uploadPcm(samples: Samples): Int16Array {
  const pcm = new Int16Array(samples.length);
  writePcm(samples, pcm);
  return pcm;
}

/** A mono 16-bit PCM WAV file at 16 kHz. Floats are clamped to -1..1 and scaled by 32767, truncating. */
export function encodeWav(samples: Samples): Uint8Array {
  const bytes = new Uint8Array(wavLength(samples));
  writeWav(samples, bytes, 0);
  return bytes;
}
