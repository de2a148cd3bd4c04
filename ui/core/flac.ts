/**
 * A small FLAC encoder for the upload path: 16 kHz mono 16-bit samples in, a complete FLAC file
 * out, lossless. Each block of 4096 samples is stored as a constant, with the best fixed predictor
 * (orders 0–4), with linear prediction (up to order 8), or verbatim, whichever is smallest, the
 * residuals Rice-coded; so a file is never much larger than the same samples as WAV, and speech
 * with pauses comes out at about half.
 */

import { chooseLpc, lpcResidual, LPC_PRECISION } from './flac_lpc';

const BLOCK = 4096;
const SAMPLE_RATE = 16000;
const BITS = 16;
const MAX_PARTITION_ORDER = 8;
/** Rice parameters are written in 5 bits (the second residual coding method); 31 would mean "escaped". */
const MAX_RICE = 30;

class BitWriter {
  bytes: Uint8Array;
  length = 0;
  private acc = 0;
  /** Bits waiting in `acc`, always fewer than 8 between calls. */
  private count = 0;

  constructor(capacity: number) {
    this.bytes = new Uint8Array(capacity);
  }

  private ensure(extra: number): void {
    if (this.length + extra <= this.bytes.length) return;
    const grown = new Uint8Array(Math.max(this.bytes.length * 2, this.length + extra));
    grown.set(this.bytes.subarray(0, this.length));
    this.bytes = grown;
  }

  /** Writes the low `bits` bits of `value`, most significant first. */
  write(value: number, bits: number): void {
    while (bits > 16) {
      bits -= 16;
      this.write(Math.floor(value / 2 ** bits) & 0xffff, 16);
    }
    if (bits === 0) return;
    this.acc = (this.acc << bits) | (value & ((1 << bits) - 1));
    this.count += bits;
    if (this.count >= 8) {
      this.ensure(4);
      while (this.count >= 8) {
        this.count -= 8;
        this.bytes[this.length++] = (this.acc >>> this.count) & 0xff;
      }
      this.acc &= (1 << this.count) - 1;
    }
  }

  /**
   * Rice codes of folded residuals with parameter k: the quotient in unary, then the k low bits.
   * The hot loop of the encoder, so the state lives in locals while it runs.
   */
  rice(folded: Uint32Array, from: number, to: number, k: number): void {
    this.ensure(Math.ceil(((to - from) * (k + 1)) / 8) + 16);
    let { acc, count, length } = this;
    for (let i = from; i < to; i++) {
      const u = folded[i];
      let zeros = u >>> k;
      if (length + (zeros >>> 3) + 8 > this.bytes.length) {
        this.acc = acc;
        this.count = count;
        this.length = length;
        this.ensure((zeros >>> 3) + 8 + Math.ceil(((to - i) * (k + 1)) / 8));
      }
      const bytes = this.bytes;
      while (zeros >= 16) {
        acc <<= 16;
        count += 16;
        zeros -= 16;
        while (count >= 8) {
          count -= 8;
          bytes[length++] = (acc >>> count) & 0xff;
        }
        acc &= (1 << count) - 1;
      }
      acc = (acc << (zeros + 1)) | 1;
      count += zeros + 1;
      while (count >= 8) {
        count -= 8;
        bytes[length++] = (acc >>> count) & 0xff;
      }
      acc &= (1 << count) - 1;
      if (k > 0) {
        let bits = k;
        while (bits > 16) {
          bits -= 16;
          acc = (acc << 16) | ((u >>> bits) & 0xffff);
          count += 16;
          while (count >= 8) {
            count -= 8;
            bytes[length++] = (acc >>> count) & 0xff;
          }
          acc &= (1 << count) - 1;
        }
        acc = (acc << bits) | (u & ((1 << bits) - 1));
        count += bits;
        while (count >= 8) {
          count -= 8;
          bytes[length++] = (acc >>> count) & 0xff;
        }
        acc &= (1 << count) - 1;
      }
    }
    this.acc = acc;
    this.count = count;
    this.length = length;
  }

  alignToByte(): void {
    if (this.count > 0) this.write(0, 8 - this.count);
  }

  /** Bytes written since `start` (whole bytes only; align first). */
  since(start: number): Uint8Array {
    return this.bytes.subarray(start, this.length);
  }
}

const CRC8 = new Uint8Array(256);
const CRC16 = new Uint16Array(256);
for (let i = 0; i < 256; i++) {
  let c8 = i;
  let c16 = i << 8;
  for (let bit = 0; bit < 8; bit++) {
    c8 = c8 & 0x80 ? ((c8 << 1) ^ 0x07) & 0xff : (c8 << 1) & 0xff;
    c16 = c16 & 0x8000 ? ((c16 << 1) ^ 0x8005) & 0xffff : (c16 << 1) & 0xffff;
  }
  CRC8[i] = c8;
  CRC16[i] = c16;
}

function crc8(bytes: Uint8Array): number {
  let crc = 0;
  for (let i = 0; i < bytes.length; i++) crc = CRC8[crc ^ bytes[i]];
  return crc;
}

function crc16(bytes: Uint8Array): number {
  let crc = 0;
  for (let i = 0; i < bytes.length; i++) crc = ((crc << 8) & 0xffff) ^ CRC16[(crc >> 8) ^ bytes[i]];
  return crc;
}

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

/** Exact bits of a Rice-coded run of folded residuals with parameter k. */
function riceBits(folded: Uint32Array, from: number, to: number, k: number): number {
  let bits = (to - from) * (k + 1);
  for (let i = from; i < to; i++) bits += folded[i] >>> k;
  return bits;
}

/** A Rice parameter near the best for values of this mean. */
function riceGuess(sum: number, count: number): number {
  const mean = count > 0 ? sum / count : 0;
  return mean >= 1 ? Math.min(MAX_RICE, Math.floor(Math.log2(mean))) : 0;
}

/** The estimated bits of the best Rice code near the guess, taking each quotient as sum / 2^k. */
function estimatedRiceBits(sum: number, count: number): number {
  if (count === 0) return 0;
  const guess = riceGuess(sum, count);
  let best = Infinity;
  for (let k = Math.max(0, guess - 1); k <= Math.min(MAX_RICE, guess + 1); k++) {
    best = Math.min(best, count * (k + 1) + Math.max(0, sum / 2 ** k - count / 2));
  }
  return best;
}

interface Partitioning {
  order: number;
  params: number[];
  bits: number;
}

/**
 * The partition order and Rice parameters for the residuals (folded to unsigned; the first `warmup`
 * entries are not coded). Orders are compared on estimated sizes from partition sums, merged from
 * the finest partitions upward; the chosen order's parameters are then settled on exact sizes.
 */
function choosePartitioning(folded: Uint32Array, warmup: number): Partitioning {
  const n = folded.length;
  let maxOrder = 0;
  while (maxOrder < MAX_PARTITION_ORDER && (n >> (maxOrder + 1)) << (maxOrder + 1) === n && n >> (maxOrder + 1) > warmup) {
    maxOrder++;
  }
  let sums = new Float64Array(1 << maxOrder);
  const finest = n >> maxOrder;
  for (let p = 0; p < sums.length; p++) {
    let sum = 0;
    for (let i = p === 0 ? warmup : p * finest, end = (p + 1) * finest; i < end; i++) sum += folded[i];
    sums[p] = sum;
  }
  let bestOrder = maxOrder;
  let bestBits = Infinity;
  for (let order = maxOrder; ; order--) {
    const size = n >> order;
    let bits = 0;
    for (let p = 0; p < sums.length; p++) bits += 5 + estimatedRiceBits(sums[p], p === 0 ? size - warmup : size);
    if (bits < bestBits) {
      bestBits = bits;
      bestOrder = order;
    }
    if (order === 0) break;
    const merged = new Float64Array(sums.length / 2);
    for (let p = 0; p < merged.length; p++) merged[p] = sums[2 * p] + sums[2 * p + 1];
    sums = merged;
  }

  const size = n >> bestOrder;
  const params: number[] = [];
  let bits = 4;
  for (let p = 0; p < 1 << bestOrder; p++) {
    const from = p === 0 ? warmup : p * size;
    const to = (p + 1) * size;
    let sum = 0;
    for (let i = from; i < to; i++) sum += folded[i];
    const guess = riceGuess(sum, to - from);
    let chosen = guess;
    let chosenBits = riceBits(folded, from, to, guess);
    for (const k of [guess - 1, guess + 1]) {
      if (k < 0 || k > MAX_RICE) continue;
      const candidate = riceBits(folded, from, to, k);
      if (candidate < chosenBits) {
        chosen = k;
        chosenBits = candidate;
      }
    }
    params.push(chosen);
    bits += 5 + chosenBits;
  }
  return { order: bestOrder, params, bits };
}

/** Residual partitions with their Rice parameters, after the warm-up samples. */
function writeResidual(out: BitWriter, folded: Uint32Array, warmup: number, partitioning: Partitioning): void {
  out.write(0b01, 2); // Rice coding with 5-bit parameters
  out.write(partitioning.order, 4);
  const size = folded.length >> partitioning.order;
  partitioning.params.forEach((k, p) => {
    out.write(k, 5);
    out.rice(folded, p === 0 ? warmup : p * size, (p + 1) * size, k);
  });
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

  const order = bestFixedOrder(x);
  const folded = new Uint32Array(n);
  for (let i = order; i < n; i++) {
    const e = residualAt(x, i, order);
    folded[i] = e >= 0 ? 2 * e : -2 * e - 1;
  }
  const partitioning = choosePartitioning(folded, order);
  const fixedBits = order * BITS + 2 + partitioning.bits;

  const predictor = chooseLpc(x);
  const lpcFolded = predictor ? lpcResidual(x, predictor) : null;
  const lpcPartitioning = predictor && lpcFolded ? choosePartitioning(lpcFolded, predictor.order) : null;
  const lpcBits = predictor && lpcPartitioning ? predictor.order * (BITS + LPC_PRECISION) + 9 + 2 + lpcPartitioning.bits : Infinity;

  if (Math.min(fixedBits, lpcBits) >= n * BITS) {
    out.write(0b00000010, 8); // type VERBATIM
    for (let i = 0; i < n; i++) out.write(x[i] & 0xffff, BITS);
    return;
  }
  if (predictor && lpcFolded && lpcPartitioning && lpcBits < fixedBits) {
    out.write((0b100000 | (predictor.order - 1)) << 1, 8); // type LPC with its order
    for (let i = 0; i < predictor.order; i++) out.write(x[i] & 0xffff, BITS);
    out.write(LPC_PRECISION - 1, 4);
    out.write(predictor.shift, 5);
    for (const q of predictor.coefficients) out.write(q & ((1 << LPC_PRECISION) - 1), LPC_PRECISION);
    writeResidual(out, lpcFolded, predictor.order, lpcPartitioning);
    return;
  }
  out.write(0b00010000 | (order << 1), 8); // type FIXED with its order
  for (let i = 0; i < order; i++) out.write(x[i] & 0xffff, BITS);
  writeResidual(out, folded, order, partitioning);
}

function writeFrame(out: BitWriter, x: Int16Array, frameNumber: number): void {
  const start = out.length;
  out.write(0xfff8, 16); // sync code, fixed block size
  const sizeCode = x.length === BLOCK ? 0b1100 : x.length <= 256 ? 0b0110 : 0b0111;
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
