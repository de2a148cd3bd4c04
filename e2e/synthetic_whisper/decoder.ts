/**
 * The merged decoder of a synthetic Whisper, laid out like the published "decoder_model_merged"
 * files: one graph with an If on `use_cache_branch`. Without a cache (the first step of a window)
 * it computes the cross-attention keys and values from the encoder's output and returns them; with
 * a cache it reads them from its inputs and returns empty placeholders, which the runtime ignores.
 * Quantised weights are signed 8-bit, as dynamic quantisation stores them in a graph without
 * convolutions; the token table serves both the input embedding and the output projection. The
 * 8-bit decoder follows a fixed answer pattern (vocabulary.ts); a float one scores tokens by its
 * weights alone, as a plain Whisper model does.
 */
import { DECODER_POSITIONS, VOCABULARY, type WhisperDimensions } from './dimensions';
import {
  attend,
  attentionWeights,
  feedForward,
  feedForwardWeights,
  layerNorm,
  linear,
  matMul,
  mergeHeads,
  scaledQuery,
  splitHeads,
  type AttentionWeights,
  type FeedForwardWeights,
} from './layers';
import { attr, floatTensor, Graph, int64Tensor } from './onnx_graph';
import { END_OF_TEXT, SUPPRESS, tokenSchedule } from './vocabulary';
import { Random, Weights, type MatrixWeight, type Precision } from './weights';

/** What the 8-bit decoder adds to its scores: special tokens pushed down, the wanted token up. */
interface ScheduleWeights {
  vocabularyBias: string;
  token: string;
  bias: string;
}

interface DecoderWeights {
  embedding: MatrixWeight;
  /** The embedding transposed, for the output projection. */
  projection: MatrixWeight;
  positions: string;
  layers: { self: AttentionWeights; cross: AttentionWeights; feedForward: FeedForwardWeights }[];
  finalNorm: [string, string];
  schedule?: ScheduleWeights;
}

const pastName = (layer: number, part: 'decoder' | 'encoder', kind: 'key' | 'value') =>
  `past_key_values.${layer}.${part}.${kind}`;
const presentName = (layer: number, part: 'decoder' | 'encoder', kind: 'key' | 'value') =>
  `present.${layer}.${part}.${kind}`;

function int64(graph: Graph, values: number[], dims: number[] = [values.length]): string {
  return graph.constant(int64Tensor(dims, values), 'int64');
}

function float(graph: Graph, value: number): string {
  return graph.constant(floatTensor([], [value]), 'float');
}

/** One branch: the whole decoder, with the cross-attention cache read or computed. */
function decoderBody(graph: Graph, dims: WhisperDimensions, weights: DecoderWeights, withCache: boolean): string[] {
  const { width, heads } = dims;
  const headSize = width / heads;
  const branch = graph.name;

  const dimension = (value: string, axis: number) =>
    graph.op('Gather', [graph.op('Shape', [value]), int64(graph, [axis], [])], { axis: attr.int(0) });
  const cached = dimension(pastName(0, 'decoder', 'key'), 2);
  const end = graph.op('Add', [cached, dimension('input_ids', 1)]);
  const one = int64(graph, [1], []);
  const positions = graph.op('Range', [cached, end, one]);

  const rows = graph.op('Gather', [weights.embedding.values, 'input_ids'], { axis: attr.int(0) });
  const { embedding } = weights;
  const tokens = embedding.kind === 'float' ? rows : graph.op('DequantizeLinear', [rows, embedding.scale, embedding.zeroPoint]);
  let x = graph.op('Add', [tokens, graph.op('Gather', [weights.positions, positions], { axis: attr.int(0) })]);

  // Each position sees itself and what came before it.
  const keys = graph.op('Range', [int64(graph, [0], []), end, one]);
  const future = graph.op('Greater', [
    graph.op('Unsqueeze', [keys, int64(graph, [0])]),
    graph.op('Unsqueeze', [positions, int64(graph, [1])]),
  ]);
  const mask = graph.op('Where', [future, float(graph, -1e9), float(graph, 0)]);

  const outputs: string[] = [];
  weights.layers.forEach((layer, index) => {
    let normed = layerNorm(graph, x, layer.self.norm);
    const query = scaledQuery(graph, normed, layer.self, heads, headSize);
    const append = (kind: 'key' | 'value', fresh: string) =>
      graph.node('Concat', [pastName(index, 'decoder', kind), fresh], {
        attributes: { axis: attr.int(2) },
        outputs: [`${branch}/${presentName(index, 'decoder', kind)}`],
      })[0];
    const key = append('key', splitHeads(graph, linear(graph, normed, layer.self.key), heads, headSize));
    const value = append('value', splitHeads(graph, linear(graph, normed, layer.self.value), heads, headSize));
    const attended = mergeHeads(graph, attend(graph, query, key, value, mask), width);
    x = graph.op('Add', [x, linear(graph, attended, layer.self.out)]);

    normed = layerNorm(graph, x, layer.cross.norm);
    const crossQuery = scaledQuery(graph, normed, layer.cross, heads, headSize);
    let crossKey = pastName(index, 'encoder', 'key');
    let crossValue = pastName(index, 'encoder', 'value');
    const crossOutputs: string[] = [];
    if (withCache) {
      for (const kind of ['key', 'value'] as const) {
        crossOutputs.push(
          graph.node('Constant', [], {
            attributes: { value: attr.tensor(floatTensor([1, heads, 0, headSize], [])) },
            outputs: [`${branch}/${presentName(index, 'encoder', kind)}`],
          })[0],
        );
      }
    } else {
      crossKey = splitHeads(graph, linear(graph, 'encoder_hidden_states', layer.cross.key), heads, headSize);
      crossValue = splitHeads(graph, linear(graph, 'encoder_hidden_states', layer.cross.value), heads, headSize);
      crossOutputs.push(crossKey, crossValue);
    }
    const crossAttended = mergeHeads(graph, attend(graph, crossQuery, crossKey, crossValue), width);
    x = graph.op('Add', [x, linear(graph, crossAttended, layer.cross.out)]);
    x = feedForward(graph, x, layer.feedForward);
    outputs.push(key, value, ...crossOutputs);
  });

  x = layerNorm(graph, x, weights.finalNorm);
  const logitsName = `${branch}/logits`;
  const { schedule } = weights;
  let logits: string;
  if (schedule) {
    const scores = graph.op('Add', [matMul(graph, x, weights.projection), schedule.vocabularyBias]);
    const favoured = graph.op('OneHot', [
      graph.op('Gather', [schedule.token, positions], { axis: attr.int(0) }),
      int64(graph, [VOCABULARY], []),
      graph.constant(floatTensor([2], [0, 1]), 'onehot'),
    ]);
    const bias = graph.op('Unsqueeze', [graph.op('Gather', [schedule.bias, positions], { axis: attr.int(0) }), int64(graph, [1])]);
    logits = graph.node('Add', [scores, graph.op('Mul', [favoured, bias])], { outputs: [logitsName] })[0];
  } else {
    logits = graph.node('MatMul', [x, weights.projection.values], { outputs: [logitsName] })[0];
  }

  const results = [logits, ...outputs];
  for (const name of results) graph.output(name, 'float32', null);
  return results;
}

function scheduleWeights(graph: Graph): ScheduleWeights {
  const vocabularyBias = new Float32Array(VOCABULARY);
  vocabularyBias.fill(SUPPRESS, END_OF_TEXT);
  const schedule = tokenSchedule();
  return {
    vocabularyBias: graph.initializer('vocabulary_bias', floatTensor([VOCABULARY], vocabularyBias)),
    token: graph.initializer('schedule_token', int64Tensor([DECODER_POSITIONS], schedule.token)),
    bias: graph.initializer('schedule_bias', floatTensor([DECODER_POSITIONS], schedule.bias)),
  };
}

function decoderWeights(graph: Graph, dims: WhisperDimensions, seed: number, precision: Precision): DecoderWeights {
  const weights = new Weights(graph, new Random(seed), precision);
  const { width } = dims;
  // Entries of 2 / √width keep the output scores a few units apart, as a trained model's are.
  const embedding = weights.matrix('embed_tokens.weight', 'int8', [VOCABULARY, width], width / 4);
  const projection = {
    ...embedding,
    values: graph.op('Transpose', [embedding.values], { perm: attr.ints([1, 0]) }),
  };
  return {
    embedding,
    projection,
    // Without an answer pattern, a strong position table is what makes each step's best token differ.
    positions: weights.floats('embed_positions.weight', [DECODER_POSITIONS, width], precision === 'float' ? 2 : 0.5),
    layers: Array.from({ length: dims.decoderLayers }, (_, layer) => ({
      self: attentionWeights(weights, `layers.${layer}.self_attn`, 'int8', width),
      cross: attentionWeights(weights, `layers.${layer}.encoder_attn`, 'int8', width),
      feedForward: feedForwardWeights(weights, `layers.${layer}`, 'int8', width, dims.feedForward),
    })),
    finalNorm: weights.norm('layer_norm', width),
    schedule: precision === 'quantized' ? scheduleWeights(graph) : undefined,
  };
}

export function decoderGraph(dims: WhisperDimensions, seed: number, precision: Precision = 'quantized'): Graph {
  const graph = new Graph('whisper_decoder_merged');
  const { width, heads } = dims;
  const headSize = width / heads;

  graph.input('input_ids', 'int64', ['batch_size', 'decoder_sequence_length']);
  graph.input('encoder_hidden_states', 'float32', ['batch_size', 'encoder_sequence_length / 2', width]);
  const cacheOutputs: string[] = [];
  for (let layer = 0; layer < dims.decoderLayers; layer++) {
    for (const part of ['decoder', 'encoder'] as const) {
      const length = part === 'decoder' ? 'past_decoder_sequence_length' : 'encoder_sequence_length_out';
      for (const kind of ['key', 'value'] as const) {
        graph.input(pastName(layer, part, kind), 'float32', ['batch_size', heads, length, headSize]);
        cacheOutputs.push(presentName(layer, part, kind));
      }
    }
  }
  graph.input('use_cache_branch', 'bool', [1]);

  const weights = decoderWeights(graph, dims, seed, precision);
  const withCache = graph.subgraph('with_cache');
  decoderBody(withCache, dims, weights, true);
  const withoutCache = graph.subgraph('without_cache');
  decoderBody(withoutCache, dims, weights, false);
  const names = ['logits', ...cacheOutputs];
  graph.node('If', ['use_cache_branch'], {
    attributes: { then_branch: attr.graph(withCache), else_branch: attr.graph(withoutCache) },
    outputs: names,
  });

  graph.output('logits', 'float32', ['batch_size', 'decoder_sequence_length', VOCABULARY]);
  for (const name of cacheOutputs) {
    const length = name.includes('.decoder.') ? 'past_decoder_sequence_length + 1' : 'encoder_sequence_length_out';
    graph.output(name, 'float32', ['batch_size', heads, length, headSize]);
  }
  return graph;
}
