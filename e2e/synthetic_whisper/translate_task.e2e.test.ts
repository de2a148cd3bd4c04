/**
 * The offline engine's worker asks the speech runtime for a translation: the app's own worker code,
 * given the page's `task` option, has the runtime start every window's decoding with Whisper's
 * translate token instead of its transcribe token. The runtime runs in Node here on the synthetic
 * model, served by a local hub as in the app; which tokens the decoder was fed is read off its session.
 */
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterAll, beforeAll, expect, it } from 'vitest';
import type { Device, PageMessage, WorkerMessage } from '../../ui/transcription/whisper_protocol';
import { createWorkerRuntime, type RuntimeEnv, type WhisperPipeline } from '../../ui/transcription/whisper_worker_runtime';
import { startLocalHub, type LocalHub } from '../local_hub';
import { syntheticWhisper } from './model_folder';
import { FIRST_LANGUAGE, LANGUAGES, START_OF_TRANSCRIPT, TRANSCRIBE, TRANSLATE } from './vocabulary';

const dir = mkdtempSync(join(tmpdir(), 'qmr-translate-'));
let hub: LocalHub;
/** The first decoder step's input ids of every window, in order. */
const prompts: number[][] = [];
const answers: WorkerMessage[] = [];
let handle: (message: PageMessage) => Promise<void>;

function recordPrompts(pipeline: WhisperPipeline): void {
  const sessions = (pipeline.model as unknown as { sessions: Record<string, { run(feeds: Record<string, unknown>): Promise<unknown> }> }).sessions;
  const decoder = sessions.decoder_model_merged;
  const run = decoder.run.bind(decoder);
  decoder.run = (feeds) => {
    const ids = feeds.input_ids as { data: BigInt64Array; dims: number[] };
    // The first step of a window reads the whole prompt; later steps read one token each.
    if (ids.dims.at(-1)! > 1) prompts.push([...ids.data].map(Number));
    return run(feeds);
  };
}

async function serveFetch(id: number, url: string): Promise<void> {
  const response = await fetch(url);
  const body = await response.arrayBuffer();
  await handle({ type: 'fetched', id, status: response.status, headers: [...response.headers], body });
}

beforeAll(async () => {
  const model = syntheticWhisper(join(dir, 'models'), 'tiny');
  hub = await startLocalHub(new Map(), { repositories: { [model.repository]: model.folder } });
  handle = createWorkerRuntime({
    importRuntime: async () => {
      const transformers = await import('@huggingface/transformers');
      // The runtime's file cache goes to the test's folder, not into node_modules.
      transformers.env.cacheDir = join(dir, 'cache');
      return {
        env: transformers.env as unknown as RuntimeEnv,
        pipeline: async (task, repository, options) => {
          const pipeline = (await transformers.pipeline(task as 'automatic-speech-recognition', repository, options)) as unknown as WhisperPipeline;
          recordPrompts(pipeline);
          return pipeline;
        },
        tokenTensor: (id) => new transformers.Tensor('int64', BigInt64Array.from([BigInt(id)]), [1, 1]),
        floatTensor: (data, dims) => new transformers.Tensor('float32', data, dims),
      };
    },
    post: (message) => {
      if (message.type === 'fetch') void serveFetch(message.id, message.url);
      else answers.push(message);
    },
  });
  await handle({
    type: 'load',
    id: 1,
    request: {
      repository: model.repository,
      // In Node the runtime runs ONNX natively; the app's worker asks for its WebAssembly build.
      device: 'cpu' as Device,
      dtype: 'q8',
      threads: 1,
      hubPrefix: hub.prefix,
      wasmPaths: { mjs: '', wasm: '' },
      // As in the desktop app, the files come through the page's side, here straight from the hub.
      fetchThroughPage: true,
      reportProgress: false,
    },
  });
  expect(answers.at(-1), JSON.stringify(answers.at(-1))).toMatchObject({ type: 'done', id: 1 });
}, 300_000);

afterAll(async () => {
  await hub?.close();
  rmSync(dir, { recursive: true, force: true });
});

it.each([
  ['translate', TRANSLATE],
  ['transcribe', TRANSCRIBE],
])('a piece asked to %s starts its decoding with that task token after the language', async (task, token) => {
  prompts.length = 0;
  const samples = Float32Array.from({ length: 16000 * 4 }, (_, i) => 0.1 * Math.sin(i / 9));
  const options = { chunk_length_s: 30, stride_length_s: 5, return_timestamps: true, task, language: 'german' };
  await handle({ type: 'transcribe', id: 2, samples, options });
  expect(answers.at(-1)).toMatchObject({ type: 'done', id: 2 });
  expect(prompts).toHaveLength(1);
  expect(prompts[0].slice(0, 3)).toEqual([START_OF_TRANSCRIPT, FIRST_LANGUAGE + LANGUAGES.indexOf('de'), token]);
}, 300_000);
