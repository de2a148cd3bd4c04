/**
 * The building blocks of Whisper's transformer in the form that exported and dynamically quantised
 * models have: each matrix product quantises its input on the fly (DynamicQuantizeLinear), multiplies
 * 8-bit integers (MatMulInteger) and scales back to floats; everything else stays in 32-bit floats.
 * The operator patterns are those that ONNX Runtime fuses when it loads a published model. With
 * float weights the products are plain MatMul, as in the published full-precision files.
 */
import { attr, floatTensor, int64Tensor, type Graph } from './onnx_graph';
import type { MatrixWeight, QuantizedWeight, Weights } from './weights';

export interface Linear {
  weight: MatrixWeight;
  bias?: string;
}

export interface AttentionWeights {
  norm: [gamma: string, beta: string];
  query: Linear;
  key: Linear;
  value: Linear;
  out: Linear;
}

export interface FeedForwardWeights {
  norm: [gamma: string, beta: string];
  up: Linear;
  down: Linear;
}

const FLOAT = 1;

export function scalar(graph: Graph, value: number): string {
  return graph.constant(floatTensor([], [value]), 'scalar');
}

/** Each activation is quantised once, however many products read it (query, key and value). */
const quantizedActivations = new WeakMap<Graph, Map<string, string[]>>();

export function quantizedActivation(graph: Graph, x: string): string[] {
  let known = quantizedActivations.get(graph);
  if (!known) quantizedActivations.set(graph, (known = new Map()));
  let quantized = known.get(x);
  if (!quantized) known.set(x, (quantized = graph.node('DynamicQuantizeLinear', [x], { outputs: 3 })));
  return quantized;
}

function dynamicMatMul(graph: Graph, x: string, weight: QuantizedWeight): string {
  const [quantized, scale, zeroPoint] = quantizedActivation(graph, x);
  const product = graph.op('MatMulInteger', [quantized, weight.values, zeroPoint, weight.zeroPoint]);
  const combinedScale = graph.op('Mul', [scale, weight.scale]);
  return graph.op('Mul', [graph.op('Cast', [product], { to: attr.int(FLOAT) }), combinedScale]);
}

/** x × weight, the weight stored [inputs, outputs]. */
export function matMul(graph: Graph, x: string, weight: MatrixWeight): string {
  return weight.kind === 'float' ? graph.op('MatMul', [x, weight.values]) : dynamicMatMul(graph, x, weight);
}

export function linear(graph: Graph, x: string, layer: Linear): string {
  const product = matMul(graph, x, layer.weight);
  return layer.bias ? graph.op('Add', [product, layer.bias]) : product;
}

export function layerNorm(graph: Graph, x: string, [gamma, beta]: [string, string]): string {
  return graph.op('LayerNormalization', [x, gamma, beta], { axis: attr.int(-1), epsilon: attr.float(1e-5) });
}

/** GELU written out with erf, as exporters write it. */
export function gelu(graph: Graph, x: string): string {
  const erf = graph.op('Erf', [graph.op('Div', [x, scalar(graph, Math.SQRT2)])]);
  const product = graph.op('Mul', [x, graph.op('Add', [erf, scalar(graph, 1)])]);
  return graph.op('Mul', [product, scalar(graph, 0.5)]);
}

/** [batch, time, heads × size] → [batch, heads, time, size]. */
export function splitHeads(graph: Graph, x: string, heads: number, size: number): string {
  const shaped = graph.op('Reshape', [x, graph.constant(int64Tensor([4], [0, 0, heads, size]), 'shape')]);
  return graph.op('Transpose', [shaped], { perm: attr.ints([0, 2, 1, 3]) });
}

/** [batch, heads, time, size] → [batch, time, heads × size]. */
export function mergeHeads(graph: Graph, x: string, width: number): string {
  const transposed = graph.op('Transpose', [x], { perm: attr.ints([0, 2, 1, 3]) });
  return graph.op('Reshape', [transposed, graph.constant(int64Tensor([3], [0, 0, width]), 'shape')]);
}

/** Scaled dot-product attention over heads; the query is already scaled. */
export function attend(graph: Graph, query: string, key: string, value: string, mask?: string): string {
  const keyT = graph.op('Transpose', [key], { perm: attr.ints([0, 1, 3, 2]) });
  let scores = graph.op('MatMul', [query, keyT]);
  if (mask) scores = graph.op('Add', [scores, mask]);
  return graph.op('MatMul', [graph.op('Softmax', [scores], { axis: attr.int(-1) }), value]);
}

export function scaledQuery(graph: Graph, x: string, weights: AttentionWeights, heads: number, size: number): string {
  const query = graph.op('Mul', [linear(graph, x, weights.query), scalar(graph, 1 / Math.sqrt(size))]);
  return splitHeads(graph, query, heads, size);
}

export function feedForward(graph: Graph, x: string, weights: FeedForwardWeights): string {
  const hidden = gelu(graph, linear(graph, layerNorm(graph, x, weights.norm), weights.up));
  return graph.op('Add', [x, linear(graph, hidden, weights.down)]);
}

function linearWeights(
  weights: Weights,
  name: string,
  type: 'uint8' | 'int8',
  inputs: number,
  outputs: number,
  withBias: boolean,
): Linear {
  return {
    weight: weights.matrix(`${name}.weight`, type, [inputs, outputs], inputs),
    bias: withBias ? weights.bias(`${name}.bias`, [outputs]) : undefined,
  };
}

/** Whisper's attention: biases on query, value and output, none on the key. */
export function attentionWeights(weights: Weights, name: string, type: 'uint8' | 'int8', width: number): AttentionWeights {
  return {
    norm: weights.norm(`${name}_layer_norm`, width),
    query: linearWeights(weights, `${name}.q_proj`, type, width, width, true),
    key: linearWeights(weights, `${name}.k_proj`, type, width, width, false),
    value: linearWeights(weights, `${name}.v_proj`, type, width, width, true),
    out: linearWeights(weights, `${name}.out_proj`, type, width, width, true),
  };
}

export function feedForwardWeights(
  weights: Weights,
  name: string,
  type: 'uint8' | 'int8',
  width: number,
  hidden: number,
): FeedForwardWeights {
  return {
    norm: weights.norm(`${name}.final_layer_norm`, width),
    up: linearWeights(weights, `${name}.fc1`, type, width, hidden, true),
    down: linearWeights(weights, `${name}.fc2`, type, hidden, width, true),
  };
}
