/**
 * Long audio cut into pieces at quiet points, and 16-bit WAV encoding of samples for upload.
 * Everything here works on 16 kHz mono float samples in -1..1.
 */

export const SAMPLE_RATE = 16000;

export interface AudioPiece {
  /** Seconds from the beginning of the file. */
  start: number;
  /** A view into the whole sample array, not a copy. */
  data: Float32Array;
}

export function samplesDuration(samples: Float32Array): number {
  return samples.length / SAMPLE_RATE;
}

const WINDOW = 4000; // 0.25 s
const SEARCH_RADIUS = 320000; // 20 s either side of the nominal end
const MIN_PIECE = SAMPLE_RATE; // a searched cut lies more than one second after the piece start
const ENERGY_STRIDE = 4; // every fourth sample is enough to find a quiet window, at a quarter of the cost

function windowEnergy(samples: Float32Array, start: number): number {
  let energy = 0;
  for (let k = start; k < start + WINDOW; k += ENERGY_STRIDE) energy += samples[k] * samples[k];
  return energy;
}

/** The middle of the quietest window near `end`, or `end` itself when no window qualifies. */
function quietCut(samples: Float32Array, pieceStart: number, end: number): number {
  let cut = end;
  let lowest = Infinity;
  const limit = Math.min(samples.length - WINDOW, end + SEARCH_RADIUS);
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

/**
 * Pieces of about `maxSeconds` each, every cut moved to the quietest quarter-second within 20 s of
 * its nominal place. Audio up to 10 % longer than `maxSeconds` stays whole.
 */
export function splitAtQuietPoints(samples: Float32Array, maxSeconds: number): AudioPiece[] {
  const pieceLength = Math.floor(maxSeconds * SAMPLE_RATE);
  // A zero length would never advance past the first piece.
  if (!(pieceLength >= 1)) throw new RangeError(`piece length too short: ${maxSeconds} s`);
  const total = samples.length;
  if (total <= 1.1 * pieceLength) return [{ start: 0, data: samples }];

  const pieces: AudioPiece[] = [];
  let position = 0;
  while (position < total) {
    const end = Math.min(total, position + pieceLength);
    const cut = end < total ? quietCut(samples, position, end) : end;
    pieces.push({ start: position / SAMPLE_RATE, data: samples.subarray(position, cut) });
    position = cut;
  }
  return pieces;
}

const WAV_HEADER_BYTES = 44;

function writeAscii(view: DataView, offset: number, text: string): void {
  for (let i = 0; i < text.length; i++) view.setUint8(offset + i, text.charCodeAt(i));
}

/** A mono 16-bit PCM WAV file at 16 kHz. Samples are clamped to -1..1 and scaled by 32767, truncating. */
export function encodeWav(samples: Float32Array): Uint8Array {
  const count = samples.length;
  const dataBytes = 2 * count;
  const bytes = new Uint8Array(WAV_HEADER_BYTES + dataBytes);
  const view = new DataView(bytes.buffer);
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

  // Storing into an Int16Array truncates toward zero (and turns NaN into 0); the page's platforms
  // are all little-endian, which is the byte order WAV wants.
  const pcm = new Int16Array(bytes.buffer, WAV_HEADER_BYTES, count);
  for (let i = 0; i < count; i++) {
    const v = samples[i];
    pcm[i] = (v > 1 ? 1 : v < -1 ? -1 : v) * 32767;
  }
  return bytes;
}
