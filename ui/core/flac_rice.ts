/**
 * Rice coding of a subframe's residual for the FLAC encoder: how finely to partition it and the Rice
 * parameter of each partition. Residuals arrive folded to unsigned (2e for e ≥ 0, −2e − 1 otherwise);
 * the first `warmup` entries of a block are the predictor's warm-up samples and are not coded.
 */

import type { BitWriter } from './flac_bits';

const MAX_PARTITION_ORDER = 8;
/** Rice parameters are written in 5 bits (the second residual coding method); 31 would mean "escaped". */
const MAX_RICE = 30;
/** Coding method (2 bits) and partition order (4 bits). */
const HEADER_BITS = 6;
const PARAMETER_BITS = 5;

export interface Partitioning {
  order: number;
  params: number[];
  /** Exact size of the coded residual, header included. */
  bits: number;
}

/** The finest partition order the block allows: the size must split evenly and the first partition outlast the warm-up. */
function maxPartitionOrder(n: number, warmup: number): number {
  let order = 0;
  while (order < MAX_PARTITION_ORDER && (n >> (order + 1)) << (order + 1) === n && n >> (order + 1) > warmup) order++;
  return order;
}

/** A Rice parameter near the best for values of this sum and count: ⌊log2 of the mean⌋. */
function riceGuess(sum: number, count: number): number {
  const mean = count > 0 ? sum / count : 0;
  return mean >= 1 ? Math.min(MAX_RICE, 31 - Math.clz32(mean >= 2 ** 31 ? 2 ** 31 : mean)) : 0;
}

/** 2^−k for every Rice parameter. */
const INVERSE_POWERS = Float64Array.from({ length: MAX_RICE + 1 }, (_, k) => 2 ** -k);

/**
 * Estimated bits of a Rice code for values of this sum and count, parameter included, with the
 * parameter guessed from their mean: the quotients add up to about sum / 2^k, less half a count for
 * the bits shifted out.
 */
function estimatedPartitionBits(sum: number, count: number): number {
  const k = riceGuess(sum, count);
  if (k === 0) return PARAMETER_BITS + count + sum;
  return PARAMETER_BITS + count * (k + 0.5) + sum * INVERSE_POWERS[k];
}

/** Partition sums at the finest order, merged upwards in place; reused between calls. */
const sums = new Float64Array(1 << MAX_PARTITION_ORDER);

/**
 * The partition order with the smallest estimated size and that estimate, from the sums of the
 * finest partitions merged pairwise up to a single partition.
 */
function estimatePartitionOrder(folded: Uint32Array, n: number, warmup: number): { order: number; bits: number } {
  const maxOrder = maxPartitionOrder(n, warmup);
  const finest = n >> maxOrder;
  let count = 1 << maxOrder;
  for (let p = 0; p < count; p++) {
    let sum = 0;
    for (let i = p === 0 ? warmup : p * finest, end = (p + 1) * finest; i < end; i++) sum += folded[i];
    sums[p] = sum;
  }
  let bestOrder = maxOrder;
  let bestBits = Infinity;
  for (let order = maxOrder; ; order--) {
    const size = n >> order;
    let bits = HEADER_BITS;
    for (let p = 0; p < count; p++) bits += estimatedPartitionBits(sums[p], p === 0 ? size - warmup : size);
    if (bits < bestBits) {
      bestBits = bits;
      bestOrder = order;
    }
    if (order === 0) break;
    count >>= 1;
    for (let p = 0; p < count; p++) sums[p] = sums[2 * p] + sums[2 * p + 1];
  }
  return { order: bestOrder, bits: bestBits };
}

/** Estimated bits of the residual's best Rice coding, for comparing predictors without settling one. */
export function estimateResidualBits(folded: Uint32Array, n: number, warmup: number): number {
  return estimatePartitionOrder(folded, n, warmup).bits;
}

/**
 * The partitioning to write: the order chosen on estimates, then each partition's parameter settled
 * on exact sizes among the guess and its neighbours.
 */
export function choosePartitioning(folded: Uint32Array, n: number, warmup: number): Partitioning {
  const { order } = estimatePartitionOrder(folded, n, warmup);
  const size = n >> order;
  const params: number[] = [];
  let bits = HEADER_BITS;
  for (let p = 0; p < 1 << order; p++) {
    const from = p === 0 ? warmup : p * size;
    const to = (p + 1) * size;
    let sum = 0;
    for (let i = from; i < to; i++) sum += folded[i];
    const guess = riceGuess(sum, to - from);
    const low = Math.max(0, guess - 1);
    const high = Math.min(MAX_RICE, guess + 1);
    // Quotient sums for the three candidate parameters in one pass.
    let qLow = 0;
    let qMid = 0;
    let qHigh = 0;
    const mid = low + 1;
    for (let i = from; i < to; i++) {
      const u = folded[i];
      qLow += u >>> low;
      qMid += u >>> mid;
      qHigh += u >>> high;
    }
    const count = to - from;
    let chosen = low;
    let chosenBits = count * (low + 1) + qLow;
    if (mid <= high && count * (mid + 1) + qMid < chosenBits) {
      chosen = mid;
      chosenBits = count * (mid + 1) + qMid;
    }
    if (high > mid && count * (high + 1) + qHigh < chosenBits) {
      chosen = high;
      chosenBits = count * (high + 1) + qHigh;
    }
    params.push(chosen);
    bits += PARAMETER_BITS + chosenBits;
  }
  return { order, params, bits };
}

/** Residual partitions with their Rice parameters, after the warm-up samples. */
export function writeResidual(out: BitWriter, folded: Uint32Array, n: number, warmup: number, partitioning: Partitioning): void {
  out.write(0b01, 2); // Rice coding with 5-bit parameters
  out.write(partitioning.order, 4);
  const size = n >> partitioning.order;
  partitioning.params.forEach((k, p) => {
    out.write(k, PARAMETER_BITS);
    out.rice(folded, p === 0 ? warmup : p * size, (p + 1) * size, k);
  });
}
