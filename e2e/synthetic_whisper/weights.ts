/**
 * Random weights for the synthetic Whisper, stored the way dynamically quantised models store them:
 * 8-bit matrices with one scale and zero point each; or, for comparing runtimes, as plain floats
 * that another runtime's file can hold exactly. The values are meaningless; their spread keeps
 * every layer's activations near unit size, so that nothing overflows over many layers.
 */
import { roundToHalf } from './half_float';
import { byteTensor, floatTensor, type Graph } from './onnx_graph';

/** A fixed-seed generator, so that a model is the same every time it is made. */
export class Random {
  private state: number;

  constructor(seed: number) {
    this.state = seed >>> 0 || 1;
  }

  /** xorshift32: fast enough for hundreds of megabytes of weights. */
  next(): number {
    let x = this.state;
    x ^= x << 13;
    x ^= x >>> 17;
    x ^= x << 5;
    this.state = x >>> 0;
    return this.state;
  }

  bytes(count: number): Uint8Array {
    const words = new Uint32Array(Math.ceil(count / 4));
    for (let i = 0; i < words.length; i++) words[i] = this.next();
    return new Uint8Array(words.buffer, 0, count);
  }

  /** Uniform in [-spread, spread). */
  floats(count: number, spread: number): Float32Array {
    const values = new Float32Array(count);
    for (let i = 0; i < count; i++) values[i] = (this.next() / 0x1_0000_0000 - 0.5) * 2 * spread;
    return values;
  }
}

/** An 8-bit matrix with its scale and zero point, as names in the graph. */
export interface QuantizedWeight {
  kind: 'quantized';
  values: string;
  scale: string;
  zeroPoint: string;
}

export interface FloatWeight {
  kind: 'float';
  values: string;
}

/** A matrix of a product, in the weights' precision. */
export type MatrixWeight = QuantizedWeight | FloatWeight;

/** "quantized" as the published 8-bit files; "float" for plain float weights, not quantised. */
export type Precision = 'quantized' | 'float';

/** Standard deviation of a byte drawn uniformly from 256 values, in quantisation steps. */
const BYTE_SPREAD = Math.sqrt((256 * 256 - 1) / 12);

export class Weights {
  constructor(
    private readonly graph: Graph,
    private readonly random: Random,
    private readonly precision: Precision = 'quantized',
  ) {}

  /** A matrix of `dims` in the weights' precision; 8-bit ones are stored as `type`. */
  matrix(name: string, type: 'uint8' | 'int8', dims: readonly number[], fanIn: number): MatrixWeight {
    if (this.precision === 'quantized') return this.quantized(name, type, dims, fanIn);
    // Uniform values of the same standard deviation as the 8-bit ones (√3 / √fanIn at most), and
    // values that 16-bit floats hold exactly: whisper.cpp convolves only with 16-bit kernels, so a
    // whisper.cpp copy of these weights holds its matrices in 16 bits, and it must hold the same numbers.
    const count = dims.reduce((a, b) => a * b, 1);
    const values = roundToHalf(this.random.floats(count, Math.sqrt(3 / fanIn)));
    return { kind: 'float', values: this.graph.initializer(name, floatTensor(dims, values)) };
  }

  /**
   * Biases of the 8-bit models are small; float ones are large enough that a bias misplaced by a
   * reader of the weights shows in the scores.
   */
  bias(name: string, dims: readonly number[]): string {
    return this.floats(name, dims, this.precision === 'quantized' ? 0.02 : 0.2);
  }

  /**
   * A layer norm's scale and shift: the identity in the 8-bit models; random around it in float
   * ones, so that a scale taken for a shift, or a norm read in the wrong place, changes the result.
   */
  norm(name: string, width: number): [gamma: string, beta: string] {
    if (this.precision === 'quantized') return [this.filled(`${name}.weight`, [width], 1), this.filled(`${name}.bias`, [width], 0)];
    const gamma = this.random.floats(width, 0.3).map((value) => 1 + value);
    return [this.graph.initializer(`${name}.weight`, floatTensor([width], gamma)), this.floats(`${name}.bias`, [width], 0.2)];
  }

  /**
   * Signed weights are symmetric (zero point 0), unsigned ones sit around 128, as dynamic
   * quantisation makes them. `fanIn` sets the scale for activations of unit size.
   */
  quantized(name: string, type: 'uint8' | 'int8', dims: readonly number[], fanIn: number): QuantizedWeight {
    const count = dims.reduce((a, b) => a * b, 1);
    const scale = 1 / (BYTE_SPREAD * Math.sqrt(fanIn));
    return {
      kind: 'quantized',
      values: this.graph.initializer(name, byteTensor(type, dims, this.random.bytes(count))),
      scale: this.graph.initializer(`${name}_scale`, floatTensor([], [scale])),
      zeroPoint: this.graph.initializer(
        `${name}_zero_point`,
        byteTensor(type, [], Uint8Array.of(type === 'uint8' ? 128 : 0)),
      ),
    };
  }

  floats(name: string, dims: readonly number[], spread: number): string {
    const count = dims.reduce((a, b) => a * b, 1);
    return this.graph.initializer(name, floatTensor(dims, this.random.floats(count, spread)));
  }

  filled(name: string, dims: readonly number[], value: number): string {
    const count = dims.reduce((a, b) => a * b, 1);
    return this.graph.initializer(name, floatTensor(dims, new Float32Array(count).fill(value)));
  }
}
