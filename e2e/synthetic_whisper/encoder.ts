/**
 * The encoder of a synthetic Whisper: two convolutions over the log-mel frames (the second halves
 * them to 1500 positions), a position table, the transformer layers and a final norm. Quantised
 * weights are unsigned 8-bit, as dynamic quantisation stores them in a graph that has convolutions.
 */
import type { WhisperDimensions } from './dimensions';
import { ENCODER_POSITIONS, FRAMES, MEL_BINS } from './dimensions';
import {
  attend,
  attentionWeights,
  feedForward,
  feedForwardWeights,
  gelu,
  layerNorm,
  linear,
  mergeHeads,
  scaledQuery,
  splitHeads,
} from './layers';
import { attr, Graph } from './onnx_graph';
import { Random, Weights, type MatrixWeight, type Precision } from './weights';

const KERNEL = 3;

function convolution(graph: Graph, x: string, weight: MatrixWeight, bias: string, stride: number): string {
  const shape = { kernel_shape: attr.ints([KERNEL]), pads: attr.ints([1, 1]), strides: attr.ints([stride]) };
  if (weight.kind === 'float') return gelu(graph, graph.op('Add', [graph.op('Conv', [x, weight.values], shape), bias]));
  const [quantized, scale, zeroPoint] = graph.node('DynamicQuantizeLinear', [x], { outputs: 3 });
  const product = graph.op('ConvInteger', [quantized, weight.values, zeroPoint, weight.zeroPoint], shape);
  const scaled = graph.op('Mul', [graph.op('Cast', [product], { to: attr.int(1) }), graph.op('Mul', [scale, weight.scale])]);
  return gelu(graph, graph.op('Add', [scaled, bias]));
}

export function encoderGraph(dims: WhisperDimensions, seed: number, precision: Precision = 'quantized'): Graph {
  const graph = new Graph('whisper_encoder');
  const weights = new Weights(graph, new Random(seed), precision);
  const { width, heads } = dims;
  const headSize = width / heads;

  const features = graph.input('input_features', 'float32', ['batch_size', MEL_BINS, FRAMES]);
  const conv1 = weights.matrix('conv1.weight', 'uint8', [width, MEL_BINS, KERNEL], MEL_BINS * KERNEL);
  const conv2 = weights.matrix('conv2.weight', 'uint8', [width, width, KERNEL], width * KERNEL);
  let x = convolution(graph, features, conv1, weights.bias('conv1.bias', [width, 1]), 1);
  x = convolution(graph, x, conv2, weights.bias('conv2.bias', [width, 1]), 2);
  x = graph.op('Transpose', [x], { perm: attr.ints([0, 2, 1]) });
  x = graph.op('Add', [x, weights.floats('embed_positions.weight', [ENCODER_POSITIONS, width], 0.5)]);

  for (let layer = 0; layer < dims.encoderLayers; layer++) {
    const name = `layers.${layer}`;
    const attention = attentionWeights(weights, `${name}.self_attn`, 'uint8', width);
    const normed = layerNorm(graph, x, attention.norm);
    const query = scaledQuery(graph, normed, attention, heads, headSize);
    const key = splitHeads(graph, linear(graph, normed, attention.key), heads, headSize);
    const value = splitHeads(graph, linear(graph, normed, attention.value), heads, headSize);
    const attended = linear(graph, mergeHeads(graph, attend(graph, query, key, value), width), attention.out);
    x = graph.op('Add', [x, attended]);
    x = feedForward(graph, x, feedForwardWeights(weights, name, 'uint8', width, dims.feedForward));
  }

  graph.node('LayerNormalization', [x, ...weights.norm('layer_norm', width)], {
    attributes: { axis: attr.int(-1), epsilon: attr.float(1e-5) },
    outputs: ['last_hidden_state'],
  });
  graph.output('last_hidden_state', 'float32', ['batch_size', ENCODER_POSITIONS, width]);
  return graph;
}
