/**
 * Linear prediction for the FLAC encoder. Each block is looked at through three analysis windows (the
 * whole block with tapered ends, and each half on its own), because speech changes within a block and
 * the best predictor is often the one fitted to its steadier part. For every window:
 * the autocorrelation, Levinson–Durbin up to order 12, the order whose residual is expected to cost
 * least, and its coefficients quantized to whole numbers with a shift. The caller keeps whichever
 * candidate codes smallest; `lpcResidual` gives the residual exactly as a FLAC decoder predicts it back.
 */

export const MAX_LPC_ORDER = 12;
/** The precision field is 4 bits holding precision − 1, and 1111 is reserved. */
const MAX_PRECISION = 15;
/** The largest shift the 5-bit signed field carries; a negative shift is not allowed. */
const MAX_SHIFT = 15;
/**
 * Every prediction sum must stay within a signed 32-bit integer, so that decoders that add in 32 bits
 * (as many do for 16-bit audio) get the same value: Σ|q| · 2^15 < 2^31.
 */
const MAX_COEFFICIENT_MAGNITUDE_SUM = 2 ** 16 - 1;
/** And every residual well within one, so that it folds and Rice-codes in 32 bits. */
const MAX_PREDICTION = 2 ** 29;

export interface QuantizedPredictor {
  order: number;
  coefficients: Int32Array;
  /** Bits each coefficient is written in, sign included. */
  precision: number;
  shift: number;
}

/** One analysis window: its weights and the span where they are not zero. */
interface AnalysisWindow {
  weights: Float64Array;
  from: number;
  to: number;
}

/** Raised-cosine tapers over `taper` of the span [from, to), flat between them. */
function tukey(weights: Float64Array, from: number, to: number, taper: number): void {
  const length = to - from;
  const edge = Math.floor((taper / 2) * length);
  for (let i = 0; i < length; i++) {
    const fromEdge = Math.min(i, length - 1 - i);
    weights[from + i] = fromEdge < edge ? 0.5 - 0.5 * Math.cos((Math.PI * (fromEdge + 0.5)) / edge) : 1;
  }
}

function analysisWindows(n: number): AnalysisWindow[] {
  const whole = new Float64Array(n);
  tukey(whole, 0, n, 0.5);
  const windows: AnalysisWindow[] = [{ weights: whole, from: 0, to: n }];
  if (n < 64) return windows;
  for (let part = 0; part < 2; part++) {
    const from = Math.floor((part * n) / 2);
    const to = Math.floor(((part + 1) * n) / 2);
    const weights = new Float64Array(n);
    tukey(weights, from, to, 0.5);
    windows.push({ weights, from, to });
  }
  return windows;
}

/** Windows by block length: every block but a stream's last has the same length. */
const windowCache = new Map<number, AnalysisWindow[]>();

function windowsFor(n: number): AnalysisWindow[] {
  let windows = windowCache.get(n);
  if (!windows) {
    if (windowCache.size > 4) windowCache.clear();
    windows = analysisWindows(n);
    windowCache.set(n, windows);
  }
  return windows;
}

/** Autocorrelation of the windowed block for lags 0 … maxOrder. */
function autocorrelation(x: Int16Array, window: AnalysisWindow, maxOrder: number, scratch: Float64Array): Float64Array {
  const { weights, from, to } = window;
  for (let i = from; i < to; i++) scratch[i] = x[i] * weights[i];
  const r = new Float64Array(maxOrder + 1);
  for (let lag = 0; lag <= maxOrder; lag++) {
    let sum = 0;
    for (let i = from + lag; i < to; i++) sum += scratch[i] * scratch[i - lag];
    r[lag] = sum;
  }
  return r;
}

/**
 * Levinson–Durbin: the predictor of the order whose residual is expected to cost least, counting
 * what storing that order costs (warm-up samples and coefficients); null when nothing predicts.
 */
function bestPredictor(r: Float64Array, maxOrder: number, n: number, precision: number): Float64Array | null {
  let best: Float64Array | null = null;
  let bestBits = Infinity;
  let previous = new Float64Array(0);
  let error = r[0];
  for (let order = 1; order <= maxOrder && error > 0; order++) {
    let acc = r[order];
    for (let j = 0; j < order - 1; j++) acc -= previous[j] * r[order - 1 - j];
    const reflection = acc / error;
    const next = new Float64Array(order);
    for (let j = 0; j < order - 1; j++) next[j] = previous[j] - reflection * previous[order - 2 - j];
    next[order - 1] = reflection;
    error *= 1 - reflection * reflection;
    // Bits per sample of a Laplacian residual of this variance, as a Rice code roughly spends them.
    const perSample = error > 0 ? Math.max(0, 0.5 * Math.log2((error / n) * Math.LN2 * Math.LN2)) : 0;
    const bits = perSample * (n - order) + order * (16 + precision);
    if (bits < bestBits) {
      bestBits = bits;
      best = next;
    }
    previous = next;
  }
  return best;
}

/** Bits that hold `value` as a two's-complement number. */
function signedBits(value: number): number {
  return 33 - Math.clz32(value < 0 ? ~value : value);
}

/**
 * Whole-number coefficients of at most `precision` bits with the largest shift that fits, or null
 * when the coefficients are too large for any. The precision written is the least that holds them.
 */
function quantize(coefficients: Float64Array, precision: number): QuantizedPredictor | null {
  let largest = 0;
  for (const c of coefficients) largest = Math.max(largest, Math.abs(c));
  if (!(largest > 0) || !Number.isFinite(largest)) return null;
  // largest = m × 2^exponent with m in [0.5, 1)
  const exponent = Math.floor(Math.log2(largest)) + 1;
  const shift = Math.min(MAX_SHIFT, precision - 1 - exponent);
  if (shift < 0) return null;
  const most = 2 ** (precision - 1) - 1;
  const quantized = new Int32Array(coefficients.length);
  let carried = 0;
  let magnitudeSum = 0;
  let used = 1;
  for (let j = 0; j < coefficients.length; j++) {
    // The rounding error of each coefficient is carried into the next.
    const scaled = coefficients[j] * 2 ** shift + carried;
    const q = Math.max(-most - 1, Math.min(most, Math.round(scaled)));
    carried = scaled - q;
    quantized[j] = q;
    magnitudeSum += Math.abs(q);
    used = Math.max(used, signedBits(q));
  }
  if (magnitudeSum > MAX_COEFFICIENT_MAGNITUDE_SUM) return precision > 2 ? quantize(coefficients, precision - 1) : null;
  if (magnitudeSum * 2 ** (15 - shift) > MAX_PREDICTION) return null;
  return { order: coefficients.length, coefficients: quantized, precision: used, shift };
}

/**
 * Candidate predictors for the block, one per analysis window, with coefficients of at most
 * `precision` bits; none when the block is too short or silent.
 */
export function lpcCandidates(x: Int16Array, precision: number): QuantizedPredictor[] {
  const n = x.length;
  const maxOrder = Math.min(MAX_LPC_ORDER, n - 1);
  if (maxOrder < 1) return [];
  const scratch = new Float64Array(n);
  const candidates: QuantizedPredictor[] = [];
  for (const window of windowsFor(n)) {
    const r = autocorrelation(x, window, maxOrder, scratch);
    if (!(r[0] > 0)) continue;
    const coefficients = bestPredictor(r, maxOrder, n, precision);
    const predictor = coefficients && quantize(coefficients, Math.min(MAX_PRECISION, precision));
    if (predictor) candidates.push(predictor);
  }
  return candidates;
}

/**
 * The residual of the predictor, folded to unsigned (2e for e ≥ 0, −2e − 1 otherwise) into `folded`
 * from sample `order` on: x[i] minus the prediction Σ q[j]·x[i−1−j] shifted right (rounding down),
 * as decoded. The sum stays within 32 bits (see `quantize`), so the shift is an integer one.
 */
export function lpcResidual(x: Int16Array, predictor: QuantizedPredictor, folded: Uint32Array): void {
  const { order, coefficients, shift } = predictor;
  for (let i = order; i < x.length; i++) {
    let sum = 0;
    for (let j = 0; j < order; j++) sum += coefficients[j] * x[i - 1 - j];
    const e = x[i] - (sum >> shift);
    folded[i] = (e << 1) ^ (e >> 31);
  }
}
