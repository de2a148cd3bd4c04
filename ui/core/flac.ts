/**
 * A small FLAC encoder for the upload path: 16 kHz mono 16-bit samples in, a complete FLAC file
 * out, lossless. Each block of 1024 samples (64 ms: short enough that speech is steady within most
 * blocks) is stored as a constant, with the best fixed predictor (orders 0–4), with linear prediction
 * (up to order 12, three analysis windows), or verbatim, whichever is smallest, the residuals
 * Rice-coded; so a file is never much larger than the same samples as WAV, and speech over a faint
 * noise floor comes out at about three fifths of it.
 */

import { BitWriter, crc16, crc8 } from './flac_bits';
import { lpcCandidates, lpcResidual, type QuantizedPredictor } from './flac_lpc';
import { choosePartitioning, estimateResidualBits, writeResidual } from './flac_rice';

const BLOCK = 1024;
const SAMPLE_RATE = 16000;
const BITS = 16;
/**
 * The most bits a prediction coefficient gets. At this block size finer coefficients predict hardly
 * better and cost more to store: 9 bits came out smallest on an hour of speech, 12 to 15 up to 0.2 %
 * larger (trying two precisions per block gained under 0.01 % for twice the time).
 */
const LPC_PRECISION = 9;

/** The frame number in FLAC's UTF-8-like coding. */
function writeFrameNumber(out: BitWriter, value: number): void {
  if (value < 0x80) {
    out.write(value, 8);
    return;
  }
  let continuation = 1;
  while (value >= 2 ** (5 * continuation + 6)) continuation++;
  const lead = (0xff00 >> (continuation + 1)) & 0xff;
  out.write(lead | Math.floor(value / 2 ** (6 * continuation)), 8);
  for (let i = continuation - 1; i >= 0; i--) out.write(0x80 | (Math.floor(value / 2 ** (6 * i)) & 0x3f), 8);
}

/** Fixed-predictor residual of the given order (0–4) at sample i (i ≥ order). */
function residualAt(x: Int16Array, i: number, order: number): number {
  switch (order) {
    case 0:
      return x[i];
    case 1:
      return x[i] - x[i - 1];
    case 2:
      return x[i] - 2 * x[i - 1] + x[i - 2];
    case 3:
      return x[i] - 3 * x[i - 1] + 3 * x[i - 2] - x[i - 3];
    default:
      return x[i] - 4 * x[i - 1] + 6 * x[i - 2] - 4 * x[i - 3] + x[i - 4];
  }
}

/** The fixed order whose residuals are smallest in sum over the block (as libFLAC chooses). */
function bestFixedOrder(x: Int16Array): number {
  const n = x.length;
  if (n <= 4) return 0;
  const sums = [0, 0, 0, 0, 0];
  for (let i = 4; i < n; i++) {
    const e0 = x[i];
    const e1 = e0 - x[i - 1];
    const e2 = e1 - (x[i - 1] - x[i - 2]);
    const e3 = e2 - (x[i - 1] - 2 * x[i - 2] + x[i - 3]);
    const e4 = e3 - (x[i - 1] - 3 * x[i - 2] + 3 * x[i - 3] - x[i - 4]);
    sums[0] += Math.abs(e0);
    sums[1] += Math.abs(e1);
    sums[2] += Math.abs(e2);
    sums[3] += Math.abs(e3);
    sums[4] += Math.abs(e4);
  }
  let best = 0;
  for (let order = 1; order <= 4; order++) if (sums[order] < sums[best]) best = order;
  return best;
}

/** Working residuals of the block being encoded: the best so far and the candidate being tried. */
let best = new Uint32Array(BLOCK);
let trial = new Uint32Array(BLOCK);

/** Subframe header (8 bits), warm-up samples, and for linear prediction its precision, shift and coefficients. */
function predictorBits(order: number, predictor: QuantizedPredictor | null): number {
  return 8 + order * BITS + (predictor ? 4 + 5 + order * predictor.precision : 0);
}

/** The block as the smallest of: a constant, the best fixed predictor, linear prediction, or verbatim. */
function writeSubframe(out: BitWriter, x: Int16Array): void {
  const n = x.length;
  let constant = true;
  for (let i = 1; i < n && constant; i++) constant = x[i] === x[0];
  if (constant) {
    out.write(0b00000000, 8); // zero pad bit, type CONSTANT, no wasted bits
    out.write(x[0] & 0xffff, BITS);
    return;
  }

  // Candidates are compared on estimated sizes; the winner's residual stays in `best`.
  const fixedOrder = bestFixedOrder(x);
  for (let i = fixedOrder; i < n; i++) {
    const e = residualAt(x, i, fixedOrder);
    best[i] = (e << 1) ^ (e >> 31);
  }
  let chosen: QuantizedPredictor | null = null;
  let warmup = fixedOrder;
  let chosenBits = predictorBits(fixedOrder, null) + estimateResidualBits(best, n, fixedOrder);
  for (const predictor of lpcCandidates(x, LPC_PRECISION)) {
    lpcResidual(x, predictor, trial);
    const bits = predictorBits(predictor.order, predictor) + estimateResidualBits(trial, n, predictor.order);
    if (bits < chosenBits) {
      [best, trial] = [trial, best];
      chosen = predictor;
      warmup = predictor.order;
      chosenBits = bits;
    }
  }

  const partitioning = choosePartitioning(best, n, warmup);
  if (predictorBits(warmup, chosen) + partitioning.bits >= 8 + n * BITS) {
    out.write(0b00000010, 8); // type VERBATIM
    for (let i = 0; i < n; i++) out.write(x[i] & 0xffff, BITS);
    return;
  }
  if (chosen) {
    out.write((0b100000 | (chosen.order - 1)) << 1, 8); // type LPC with its order
    for (let i = 0; i < chosen.order; i++) out.write(x[i] & 0xffff, BITS);
    out.write(chosen.precision - 1, 4);
    out.write(chosen.shift, 5);
    for (const q of chosen.coefficients) out.write(q & ((1 << chosen.precision) - 1), chosen.precision);
  } else {
    out.write(0b00010000 | (fixedOrder << 1), 8); // type FIXED with its order
    for (let i = 0; i < fixedOrder; i++) out.write(x[i] & 0xffff, BITS);
  }
  writeResidual(out, best, n, warmup, partitioning);
}

/** The frame header's code for a block size: one of the common sizes, else 8 or 16 bits to follow. */
function blockSizeCode(n: number): number {
  for (let code = 8; code <= 15; code++) if (n === 256 << (code - 8)) return code;
  for (let code = 2; code <= 5; code++) if (n === 576 << (code - 2)) return code;
  return n <= 256 ? 0b0110 : 0b0111;
}

function writeFrame(out: BitWriter, x: Int16Array, frameNumber: number): void {
  const start = out.length;
  out.write(0xfff8, 16); // sync code, fixed block size
  const sizeCode = blockSizeCode(x.length);
  out.write(sizeCode, 4);
  out.write(0b0101, 4); // 16 kHz
  out.write(0b0000, 4); // one channel
  out.write(0b100, 3); // 16 bits per sample
  out.write(0, 1);
  writeFrameNumber(out, frameNumber);
  if (sizeCode === 0b0110) out.write(x.length - 1, 8);
  if (sizeCode === 0b0111) out.write(x.length - 1, 16);
  out.write(crc8(out.since(start)), 8);
  writeSubframe(out, x);
  out.alignToByte();
  out.write(crc16(out.since(start)), 16);
}

function writeStreamInfo(target: Uint8Array, total: number, minFrame: number, maxFrame: number): void {
  const info = new BitWriter(42);
  info.write(0x664c6143, 32); // "fLaC"
  info.write(0x80, 8); // last metadata block, type STREAMINFO
  info.write(34, 24);
  info.write(BLOCK, 16);
  info.write(BLOCK, 16);
  info.write(minFrame, 24);
  info.write(maxFrame, 24);
  info.write(SAMPLE_RATE, 20);
  info.write(0, 3); // channels - 1
  info.write(BITS - 1, 5);
  info.write(Math.floor(total / 2 ** 32), 4);
  info.write(total >>> 0, 32);
  // The MD5 signature may be left as zero ("not computed"); decoders then skip that check.
  info.write(0, 32);
  info.write(0, 32);
  info.write(0, 32);
  info.write(0, 32);
  target.set(info.bytes.subarray(0, 42), 0);
}

/** Frames per step of `encodeFlacInSteps`: about 16 s of audio, a few tens of milliseconds of work. */
const FRAMES_PER_STEP = 64;

/** Encodes the frames, stopping after every `FRAMES_PER_STEP` of them until asked for more. */
function* frameSteps(pcm: Int16Array, out: BitWriter, sizes: { min: number; max: number }): Generator<void> {
  for (let start = 0, frame = 0; start < pcm.length; start += BLOCK, frame++) {
    const before = out.length;
    writeFrame(out, pcm.subarray(start, Math.min(pcm.length, start + BLOCK)), frame);
    sizes.min = Math.min(sizes.min, out.length - before);
    sizes.max = Math.max(sizes.max, out.length - before);
    if ((frame + 1) % FRAMES_PER_STEP === 0) yield;
  }
}

function startStream(pcm: Int16Array) {
  const header = 42;
  const out = new BitWriter(header + Math.ceil(pcm.length * 1.2) + 64);
  out.length = header;
  const sizes = { min: Infinity, max: 0 };
  const finish = () => {
    writeStreamInfo(out.bytes, pcm.length, Number.isFinite(sizes.min) ? sizes.min : 0, sizes.max);
    return out.bytes.slice(0, out.length);
  };
  return { steps: frameSteps(pcm, out, sizes), finish };
}

/** A FLAC file of 16 kHz mono 16-bit samples that decodes to exactly these values. */
export function encodeFlac(pcm: Int16Array): Uint8Array {
  const stream = startStream(pcm);
  for (const _step of stream.steps);
  return stream.finish();
}

/**
 * The same file as `encodeFlac`, made a step at a time with `pause` awaited between steps (such as
 * a turn of the event loop), so that the page stays free for other work while a long piece encodes.
 */
export async function encodeFlacInSteps(pcm: Int16Array, pause: () => Promise<void>): Promise<Uint8Array> {
  const stream = startStream(pcm);
  for (const _step of stream.steps) await pause();
  return stream.finish();
}
