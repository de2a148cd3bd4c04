/**
 * Writes the weights of the synthetic Whisper's ONNX encoder and decoder (float precision) as a
 * whisper.cpp model file, so that both runtimes can be given the very same model. The format is
 * whisper.cpp's: a magic number, the shape parameters, the mel filters, the vocabulary's texts, then
 * each tensor as its number of dimensions, name length, type, sizes (the fastest-varying first, so
 * PyTorch's shape reversed), name and data.
 *
 * The matrices (convolutions, linear layers, the token table) are 16-bit floats, the rest 32-bit:
 * whisper.cpp 1.9.1 stops at an assertion in its convolution with 32-bit kernels, so a file of
 * 32-bit floats cannot run. The float ONNX weights are drawn as values that 16 bits hold exactly,
 * so both files hold the same numbers.
 *
 * The ONNX graphs multiply x × W with W stored [inputs, outputs]; whisper.cpp stores a linear layer
 * as PyTorch does, [outputs, inputs], so those matrices are transposed here. Convolutions, position
 * tables and the token table have the same layout in both.
 */
import { closeSync, openSync, writeSync } from 'node:fs';
import { DECODER_POSITIONS, ENCODER_POSITIONS, MEL_BINS, VOCABULARY, type WhisperDimensions } from './dimensions';
import { halfBits } from './half_float';
import type { Graph, Tensor } from './onnx_graph';
import { END_OF_TEXT } from './vocabulary';

const MAGIC = 0x67676d6c;
const FLOAT32 = 0;
const FLOAT16 = 1;
/** The file's type: 16-bit matrices, 32-bit vectors and position tables. */
const MOSTLY_FLOAT16 = 1;
/** Frequency bins of the 400-point transform whose mel filters the file carries. */
const FFT_BINS = 201;

class GgmlFile {
  private readonly file: number;

  constructor(path: string) {
    this.file = openSync(path, 'w');
  }

  close(): void {
    closeSync(this.file);
  }

  ints(...values: number[]): void {
    this.bytes(new Uint8Array(Int32Array.from(values).buffer));
  }

  bytes(data: Uint8Array): void {
    writeSync(this.file, data);
  }

  /** `shape` is PyTorch's, the slowest-varying dimension first; `values` in that order. */
  tensor(name: string, shape: readonly number[], values: Float32Array, type: typeof FLOAT32 | typeof FLOAT16): void {
    const text = new TextEncoder().encode(name);
    this.ints(shape.length, text.length, type, ...[...shape].reverse());
    this.bytes(text);
    const data = type === FLOAT16 ? halfBits(values) : values;
    this.bytes(new Uint8Array(data.buffer, data.byteOffset, data.byteLength));
  }
}

function floats(tensor: Tensor): Float32Array {
  if (tensor.type !== 'float32') throw new Error(`a ${tensor.type} weight has no place in a float model`);
  return new Float32Array(tensor.raw.buffer, tensor.raw.byteOffset, tensor.raw.byteLength / 4);
}

/** [rows, columns] → [columns, rows]. */
function transposed(tensor: Tensor): { shape: number[]; values: Float32Array } {
  const [rows, columns] = tensor.dims;
  const source = floats(tensor);
  const values = new Float32Array(source.length);
  for (let row = 0; row < rows; row++) {
    for (let column = 0; column < columns; column++) values[column * rows + row] = source[row * columns + column];
  }
  return { shape: [columns, rows], values };
}

/** Copies weights of one graph under whisper.cpp's names. */
class TensorCopier {
  constructor(
    private readonly out: GgmlFile,
    private readonly graph: Graph,
  ) {}

  /** A vector or a position table, in 32 bits, as it is. */
  full(from: string, to: string): void {
    const tensor = this.graph.weight(from);
    this.out.tensor(to, tensor.dims, floats(tensor), FLOAT32);
  }

  /** A convolution's kernels or the token table, in 16 bits. */
  half(from: string, to: string): void {
    const tensor = this.graph.weight(from);
    this.out.tensor(to, tensor.dims, floats(tensor), FLOAT16);
  }

  norm(from: string, to: string): void {
    this.full(`${from}.weight`, `${to}.weight`);
    this.full(`${from}.bias`, `${to}.bias`);
  }

  linear(from: string, to: string, withBias = true): void {
    const { shape, values } = transposed(this.graph.weight(`${from}.weight`));
    this.out.tensor(`${to}.weight`, shape, values, FLOAT16);
    if (withBias) this.full(`${from}.bias`, `${to}.bias`);
  }

  attention(from: string, to: string): void {
    this.norm(`${from}_layer_norm`, `${to}_ln`);
    this.linear(`${from}.q_proj`, `${to}.query`);
    this.linear(`${from}.k_proj`, `${to}.key`, false);
    this.linear(`${from}.v_proj`, `${to}.value`);
    this.linear(`${from}.out_proj`, `${to}.out`);
  }

  feedForward(from: string, to: string): void {
    this.norm(`${from}.final_layer_norm`, `${to}.mlp_ln`);
    this.linear(`${from}.fc1`, `${to}.mlp.0`);
    this.linear(`${from}.fc2`, `${to}.mlp.2`);
  }
}

export function writeFloatGgml(path: string, dims: WhisperDimensions, encoder: Graph, decoder: Graph): void {
  if (dims.feedForward !== 4 * dims.width) throw new Error('whisper.cpp expects a feed-forward layer of four times the width');
  const out = new GgmlFile(path);
  try {
    out.ints(MAGIC);
    const { width, heads } = dims;
    out.ints(VOCABULARY, ENCODER_POSITIONS, width, heads, dims.encoderLayers);
    out.ints(DECODER_POSITIONS, width, heads, dims.decoderLayers, MEL_BINS, MOSTLY_FLOAT16);
    // whisper.cpp needs the filters only to make features from sound; these models are given features.
    out.ints(MEL_BINS, FFT_BINS);
    out.bytes(new Uint8Array(MEL_BINS * FFT_BINS * 4));
    // The texts are never read here either; whisper.cpp names the special tokens after them itself.
    out.ints(END_OF_TEXT);
    for (let id = 0; id < END_OF_TEXT; id++) {
      const text = new TextEncoder().encode(`<${id}>`);
      out.ints(text.length);
      out.bytes(text);
    }

    const encoding = new TensorCopier(out, encoder);
    encoding.full('embed_positions.weight', 'encoder.positional_embedding');
    for (const conv of ['conv1', 'conv2']) {
      encoding.half(`${conv}.weight`, `encoder.${conv}.weight`);
      encoding.full(`${conv}.bias`, `encoder.${conv}.bias`);
    }
    for (let layer = 0; layer < dims.encoderLayers; layer++) {
      encoding.attention(`layers.${layer}.self_attn`, `encoder.blocks.${layer}.attn`);
      encoding.feedForward(`layers.${layer}`, `encoder.blocks.${layer}`);
    }
    encoding.norm('layer_norm', 'encoder.ln_post');

    const decoding = new TensorCopier(out, decoder);
    decoding.full('embed_positions.weight', 'decoder.positional_embedding');
    decoding.half('embed_tokens.weight', 'decoder.token_embedding.weight');
    for (let layer = 0; layer < dims.decoderLayers; layer++) {
      decoding.attention(`layers.${layer}.self_attn`, `decoder.blocks.${layer}.attn`);
      decoding.attention(`layers.${layer}.encoder_attn`, `decoder.blocks.${layer}.cross_attn`);
      decoding.feedForward(`layers.${layer}`, `decoder.blocks.${layer}`);
    }
    decoding.norm('layer_norm', 'decoder.ln');
  } finally {
    out.close();
  }
}
