/**
 * Linear prediction for the FLAC encoder: coefficients from the block's autocorrelation
 * (Levinson–Durbin on a Welch-windowed copy), quantized to whole numbers with a shift, and the
 * residual exactly as a FLAC decoder will predict it back.
 */

const MAX_ORDER = 8;
/**
 * Coefficient precision in bits, sign included. With 16-bit samples and at most 8 coefficients every
 * prediction sum stays below 2^30, so decoders that add in 32 bits get the same value.
 */
export const LPC_PRECISION = 12;
/** The largest shift the 5-bit signed field carries; a negative shift is not allowed. */
const MAX_SHIFT = 15;

export interface QuantizedPredictor {
  order: number;
  coefficients: Int32Array;
  shift: number;
}

/** Autocorrelation of the Welch-windowed block for lags 0 … maxOrder. */
function autocorrelation(x: Int16Array, maxOrder: number): Float64Array {
  const n = x.length;
  const windowed = new Float64Array(n);
  const half = (n - 1) / 2;
  for (let i = 0; i < n; i++) {
    const t = (i - half) / (half + 1);
    windowed[i] = x[i] * (1 - t * t);
  }
  const r = new Float64Array(maxOrder + 1);
  for (let lag = 0; lag <= maxOrder; lag++) {
    let sum = 0;
    for (let i = lag; i < n; i++) sum += windowed[i] * windowed[i - lag];
    r[lag] = sum;
  }
  return r;
}

/** Levinson–Durbin: the predictor of each order 1 … maxOrder and its remaining error. */
function levinson(r: Float64Array, maxOrder: number): { coefficients: Float64Array[]; errors: number[] } {
  const coefficients: Float64Array[] = [];
  const errors: number[] = [];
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
    coefficients.push(next);
    errors.push(error);
    previous = next;
  }
  return { coefficients, errors };
}

function quantize(coefficients: Float64Array): QuantizedPredictor | null {
  let largest = 0;
  for (const c of coefficients) largest = Math.max(largest, Math.abs(c));
  if (!(largest > 0) || !Number.isFinite(largest)) return null;
  // largest = m × 2^exponent with m in [0.5, 1)
  const exponent = Math.floor(Math.log2(largest)) + 1;
  const shift = Math.min(MAX_SHIFT, LPC_PRECISION - 1 - exponent);
  if (shift < 0) return null;
  const most = (1 << (LPC_PRECISION - 1)) - 1;
  const quantized = new Int32Array(coefficients.length);
  let carried = 0;
  for (let j = 0; j < coefficients.length; j++) {
    // The rounding error of each coefficient is carried into the next, as libFLAC does.
    const scaled = coefficients[j] * 2 ** shift + carried;
    const q = Math.max(-most - 1, Math.min(most, Math.round(scaled)));
    carried = scaled - q;
    quantized[j] = q;
  }
  return { order: coefficients.length, coefficients: quantized, shift };
}

/**
 * The quantized predictor of the order whose estimated residual is smallest, or null when the
 * block is too short or prediction finds nothing.
 */
export function chooseLpc(x: Int16Array): QuantizedPredictor | null {
  const n = x.length;
  const maxOrder = Math.min(MAX_ORDER, n - 1);
  if (maxOrder < 1) return null;
  const r = autocorrelation(x, maxOrder);
  if (!(r[0] > 0)) return null;
  const { coefficients, errors } = levinson(r, maxOrder);
  let best = -1;
  let bestBits = Infinity;
  errors.forEach((error, index) => {
    const order = index + 1;
    // Expected bits of a Laplacian residual of this variance, plus what the order costs to store.
    const perSample = error > 0 ? Math.max(0, 0.5 * Math.log2((error / n) * Math.LN2 * Math.LN2)) : 0;
    const bits = perSample * (n - order) + order * (16 + LPC_PRECISION);
    if (bits < bestBits) {
      bestBits = bits;
      best = index;
    }
  });
  return best < 0 ? null : quantize(coefficients[best]);
}

/**
 * The residual of the predictor, folded to unsigned (2e for e ≥ 0, −2e − 1 otherwise) from sample
 * `order` on: x[i] minus the prediction Σ q[j]·x[i−1−j] shifted right (rounding down), as decoded.
 */
export function lpcResidual(x: Int16Array, predictor: QuantizedPredictor): Uint32Array {
  const { order, coefficients, shift } = predictor;
  const scale = 2 ** shift;
  const folded = new Uint32Array(x.length);
  for (let i = order; i < x.length; i++) {
    let sum = 0;
    for (let j = 0; j < order; j++) sum += coefficients[j] * x[i - 1 - j];
    const e = x[i] - Math.floor(sum / scale);
    folded[i] = e >= 0 ? 2 * e : -2 * e - 1;
  }
  return folded;
}
