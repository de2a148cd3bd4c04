/**
 * 16-bit floats (IEEE half precision) for weights that two runtimes must hold alike: values are
 * first rounded to what a half holds, so that a 32-bit copy and a 16-bit copy are the same numbers.
 */

const SMALLEST_NORMAL = 2 ** -14;
/** The spacing of the values below SMALLEST_NORMAL (subnormal halves). */
const SUBNORMAL_STEP = 2 ** -24;
const LARGEST = 65504;

/** The spacing of halves around `magnitude` (> 0). */
function step(magnitude: number): number {
  return magnitude < SMALLEST_NORMAL ? SUBNORMAL_STEP : 2 ** (Math.floor(Math.log2(magnitude)) - 10);
}

/** Rounds each value, in place, to a half-precision value. */
export function roundToHalf(values: Float32Array): Float32Array {
  for (let i = 0; i < values.length; i++) {
    const magnitude = Math.abs(values[i]);
    if (magnitude > LARGEST) throw new RangeError(`${values[i]} is beyond half precision`);
    if (magnitude === 0) continue;
    const spacing = step(magnitude);
    values[i] = Math.sign(values[i]) * Math.round(magnitude / spacing) * spacing;
  }
  return values;
}

/** The bits of a half below its sign; not an integer when the magnitude is no half's. */
function halfPattern(magnitude: number): number {
  if (magnitude < SMALLEST_NORMAL) return magnitude / SUBNORMAL_STEP;
  const exponent = Math.floor(Math.log2(magnitude));
  const fraction = (magnitude / 2 ** exponent - 1) * 1024;
  return Number.isInteger(fraction) ? ((exponent + 15) << 10) | fraction : NaN;
}

/** The half-precision bit patterns of values that a half holds exactly. */
export function halfBits(values: Float32Array): Uint16Array {
  const bits = new Uint16Array(values.length);
  for (let i = 0; i < values.length; i++) {
    const magnitude = Math.abs(values[i]);
    const pattern = halfPattern(magnitude);
    if (!Number.isInteger(pattern) || magnitude > LARGEST) throw new RangeError(`${values[i]} is not a half-precision value`);
    bits[i] = (values[i] < 0 || Object.is(values[i], -0) ? 0x8000 : 0) | pattern;
  }
  return bits;
}
