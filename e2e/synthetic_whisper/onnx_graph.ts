/**
 * A small builder for ONNX graphs and its file writer: nodes, inputs and outputs with symbolic
 * dimensions, weights as raw little-endian bytes, and subgraphs (for If) that read the outer graph's
 * values. Only what the synthetic Whisper needs.
 */
import { closeSync, openSync, writeSync } from 'node:fs';
import { ProtoWriter } from './protobuf';

export type DataType = 'float32' | 'uint8' | 'int8' | 'int32' | 'int64' | 'bool';

const TYPE_CODES: Record<DataType, number> = { float32: 1, uint8: 2, int8: 3, int32: 6, int64: 7, bool: 9 };

export interface Tensor {
  type: DataType;
  dims: readonly number[];
  /** Little-endian element bytes. */
  raw: Uint8Array;
}

export function floatTensor(dims: readonly number[], values: Float32Array | readonly number[]): Tensor {
  const data = values instanceof Float32Array ? values : Float32Array.from(values);
  return { type: 'float32', dims, raw: new Uint8Array(data.buffer, data.byteOffset, data.byteLength) };
}

export function int64Tensor(dims: readonly number[], values: readonly number[]): Tensor {
  const data = BigInt64Array.from(values, (value) => BigInt(value));
  return { type: 'int64', dims, raw: new Uint8Array(data.buffer) };
}

export function byteTensor(type: 'uint8' | 'int8', dims: readonly number[], raw: Uint8Array): Tensor {
  return { type, dims, raw };
}

/** A dimension: a fixed size or a symbolic name such as "batch_size". */
export type Dim = number | string;

type AttributeValue =
  | { kind: 'int'; value: number }
  | { kind: 'float'; value: number }
  | { kind: 'ints'; value: readonly number[] }
  | { kind: 'tensor'; value: Tensor }
  | { kind: 'graph'; value: Graph };

/** Typed attribute values: a bare number would not say whether it is an integer or a float. */
export const attr = {
  int: (value: number): AttributeValue => ({ kind: 'int', value }),
  float: (value: number): AttributeValue => ({ kind: 'float', value }),
  ints: (value: readonly number[]): AttributeValue => ({ kind: 'ints', value }),
  tensor: (value: Tensor): AttributeValue => ({ kind: 'tensor', value }),
  graph: (value: Graph): AttributeValue => ({ kind: 'graph', value }),
};

const ATTRIBUTE_TYPES = { float: 1, int: 2, tensor: 4, graph: 5, ints: 7 } as const;

interface NodeSpec {
  name: string;
  opType: string;
  domain: string;
  inputs: string[];
  outputs: string[];
  attributes: Record<string, AttributeValue>;
}

interface ValueInfo {
  name: string;
  type: DataType;
  /** Null leaves the shape to the runtime's inference. */
  shape: readonly Dim[] | null;
}

export interface NodeOptions {
  attributes?: Record<string, AttributeValue>;
  /** How many outputs (named automatically), or their names. */
  outputs?: number | string[];
  domain?: string;
}

export class Graph {
  private readonly nodes: NodeSpec[] = [];
  private readonly inputs: ValueInfo[] = [];
  private readonly outputs: ValueInfo[] = [];
  private readonly initializers: { name: string; tensor: Tensor }[] = [];
  private readonly counter: { next: number };
  /** Constants and weights live in the outermost graph, where every subgraph can read them. */
  private readonly root: Graph;

  constructor(
    readonly name: string,
    parent?: Graph,
  ) {
    this.root = parent?.root ?? this;
    this.counter = parent?.counter ?? { next: 0 };
  }

  private fresh(prefix: string): string {
    return `${prefix}_${this.counter.next++}`;
  }

  input(name: string, type: DataType, shape: readonly Dim[]): string {
    this.inputs.push({ name, type, shape });
    return name;
  }

  output(name: string, type: DataType, shape: readonly Dim[] | null): void {
    this.outputs.push({ name, type, shape });
  }

  initializer(name: string, tensor: Tensor): string {
    this.root.initializers.push({ name, tensor });
    return name;
  }

  /** A weight by name, as it will be stored, for writing the same weights in another format. */
  weight(name: string): Tensor {
    const found = this.root.initializers.find((initializer) => initializer.name === name);
    if (!found) throw new Error(`no weight named ${name}`);
    return found.tensor;
  }

  constant(tensor: Tensor, prefix = 'const'): string {
    return this.initializer(this.root.fresh(prefix), tensor);
  }

  node(opType: string, inputs: string[], options: NodeOptions = {}): string[] {
    const outputs =
      typeof options.outputs === 'object'
        ? options.outputs
        : Array.from({ length: options.outputs ?? 1 }, () => this.fresh(opType));
    this.nodes.push({
      name: this.fresh(`${opType}_node`),
      opType,
      domain: options.domain ?? '',
      inputs,
      outputs,
      attributes: options.attributes ?? {},
    });
    return outputs;
  }

  /** A node with a single output. */
  op(opType: string, inputs: string[], attributes?: Record<string, AttributeValue>): string {
    return this.node(opType, inputs, { attributes })[0];
  }

  /** A graph for a control-flow node, sharing this graph's weights and names. */
  subgraph(name: string): Graph {
    return new Graph(name, this);
  }

  encode(): ProtoWriter {
    const graph = new ProtoWriter();
    for (const node of this.nodes) graph.message(1, encodeNode(node));
    graph.string(2, this.name);
    for (const { name, tensor } of this.initializers) graph.message(5, encodeTensor(name, tensor));
    for (const input of this.inputs) graph.message(11, encodeValueInfo(input));
    for (const output of this.outputs) graph.message(12, encodeValueInfo(output));
    return graph;
  }
}

function encodeTensor(name: string, tensor: Tensor): ProtoWriter {
  const message = new ProtoWriter();
  if (tensor.dims.length > 0) message.packedInts(1, tensor.dims);
  message.int(2, TYPE_CODES[tensor.type]);
  message.string(8, name);
  message.bytes(9, tensor.raw);
  return message;
}

function encodeValueInfo(info: ValueInfo): ProtoWriter {
  const tensorType = new ProtoWriter().int(1, TYPE_CODES[info.type]);
  if (info.shape) {
    const shape = new ProtoWriter();
    for (const dim of info.shape) {
      const dimension = new ProtoWriter();
      if (typeof dim === 'number') dimension.int(1, dim);
      else dimension.string(2, dim);
      shape.message(1, dimension);
    }
    tensorType.message(2, shape);
  }
  const type = new ProtoWriter().message(1, tensorType);
  return new ProtoWriter().string(1, info.name).message(2, type);
}

function encodeAttribute(name: string, attribute: AttributeValue): ProtoWriter {
  const message = new ProtoWriter().string(1, name).int(20, ATTRIBUTE_TYPES[attribute.kind]);
  switch (attribute.kind) {
    case 'float':
      return message.float(2, attribute.value);
    case 'int':
      return message.int(3, attribute.value);
    case 'tensor':
      return message.message(5, encodeTensor(`${name}_value`, attribute.value));
    case 'graph':
      return message.message(6, attribute.value.encode());
    case 'ints':
      for (const value of attribute.value) message.int(8, value);
      return message;
  }
}

function encodeNode(node: NodeSpec): ProtoWriter {
  const message = new ProtoWriter();
  for (const input of node.inputs) message.string(1, input);
  for (const output of node.outputs) message.string(2, output);
  message.string(3, node.name);
  message.string(4, node.opType);
  for (const [name, value] of Object.entries(node.attributes)) message.message(5, encodeAttribute(name, value));
  if (node.domain) message.string(7, node.domain);
  return message;
}

export interface ModelOptions {
  opset: number;
  /** Operator sets beyond the standard one, such as "com.microsoft". */
  extraDomains?: Record<string, number>;
}

/** The ONNX model file as its parts, in order. */
export function encodeModel(graph: Graph, options: ModelOptions): Uint8Array[] {
  const model = new ProtoWriter().int(1, 8).string(2, 'quillmere-synthetic');
  model.message(7, graph.encode());
  model.message(8, new ProtoWriter().string(1, '').int(2, options.opset));
  for (const [domain, version] of Object.entries(options.extraDomains ?? {})) {
    model.message(8, new ProtoWriter().string(1, domain).int(2, version));
  }
  return model.finish();
}

/** Writes the model part by part, so that its weights are never gathered into one buffer. */
export function writeModel(path: string, graph: Graph, options: ModelOptions): number {
  const file = openSync(path, 'w');
  let written = 0;
  try {
    for (const part of encodeModel(graph, options)) written += writeSync(file, part);
  } finally {
    closeSync(file);
  }
  return written;
}
