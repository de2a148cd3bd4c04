/**
 * The offline engine's model runtime and its one loaded model, seen from the page. The runtime is
 * part of the page's own assets and runs in a worker of its own, started on the first offline job;
 * the page picks the device, follows the download, and serves the worker's file requests (in the
 * desktop app through the host's model cache, so that after the first download no network is needed).
 */
import ortGpuFactoryUrl from 'onnxruntime-web/ort-wasm-simd-threaded.asyncify.mjs?url';
import ortGpuWasmUrl from 'onnxruntime-web/ort-wasm-simd-threaded.asyncify.wasm?url';
import ortCpuFactoryUrl from 'onnxruntime-web/ort-wasm-simd-threaded.mjs?url';
import ortCpuWasmUrl from 'onnxruntime-web/ort-wasm-simd-threaded.wasm?url';
import { assetUrl, invokeCommand, isDesktop, listenEvent } from '../core/host_bridge';
import { floatCopy, type Samples } from '../core/audio_pieces';
import { hubPrefix } from '../core/service_config';
import { detectionWindow } from './language_detection';
import { createModelFetch } from './model_fetch_routing';
import { createModelProgress, type ModelProgress } from './model_progress';
import type { ProgressCallback } from './run_control';
import { errorMessage } from '../core/errors';
import { isChromium, whisperRepository } from './whisper_models';
import type { AsrOutput, Device, PageMessage, RuntimeProgressReport, WorkerMessage } from './whisper_protocol';
import { emptyStats, type WhisperStats } from './whisper_stats';

export type { AsrChunk, AsrOutput, Device, RuntimeProgressReport } from './whisper_protocol';

/** The loaded model as the engine uses it; the work happens in the runtime's worker. */
export interface WhisperSession {
  transcribe(samples: Samples, options: Record<string, unknown>): Promise<AsrOutput>;
  /** The language spoken in the first 30 s of sound in `samples`, or nothing (`detectLanguage`). */
  detectLanguage(samples: Samples): Promise<string | undefined>;
  /** Starts the figures of a new run, which `stats` then follows. */
  resetStats(): Promise<void>;
  stats(): WhisperStats;
}

export interface LoadedModel {
  model: string;
  asr: WhisperSession;
  device: Device;
  /** Threads of the WebAssembly backend. */
  threads: number;
}

export interface ModelProgressEvent {
  url: string;
  loaded: number;
  total: number;
}

/** The runtime's worker as the page talks to it. */
export interface RuntimeWorker {
  post(message: PageMessage, transfer?: Transferable[]): void;
  /** Messages from the worker, and its failure (a script that did not load, a crash). */
  listen(onMessage: (message: WorkerMessage) => void, onFailure: (message: string) => void): void;
  terminate(): void;
}

/** Everything the loader needs from the page and the host; tests hand in their own. */
export interface WhisperHost {
  startWorker(): RuntimeWorker;
  desktop(): boolean;
  chromium(): boolean;
  hubPrefix(): string;
  /** The bundled WebAssembly files of the runtime's backend for a device, as absolute URLs. */
  wasmPaths(device: Device): { mjs: string; wasm: string };
  wasmThreads(): number;
  gpu(): { requestAdapter(): Promise<unknown> } | undefined;
  listenModelProgress(handler: (event: ModelProgressEvent) => void): Promise<() => void>;
  modelFetch(url: string): Promise<string>;
  assetUrl(path: string): string;
  fetch(input: RequestInfo | URL, init?: RequestInit): Promise<Response>;
}

export interface WhisperLoader {
  loadWhisper(modelId: string, progress: ProgressCallback): Promise<LoadedModel>;
  /** Drops the loaded model; the next job loads it again. */
  forget(): Promise<void>;
}

const DTYPES: Record<Device, unknown> = {
  // Full precision where the GPU's rounding would hurt most, 4-bit weights for the large decoder.
  webgpu: { encoder_model: 'fp32', decoder_model_merged: 'q4' },
  wasm: 'q8',
};

/** The requests the page makes; each is answered once, by id. */
type Request =
  | Omit<Extract<PageMessage, { type: 'load' }>, 'id'>
  | Omit<Extract<PageMessage, { type: 'reset-stats' }>, 'id'>
  | Omit<Extract<PageMessage, { type: 'transcribe' }>, 'id'>
  | Omit<Extract<PageMessage, { type: 'detect' }>, 'id'>
  | Omit<Extract<PageMessage, { type: 'dispose' }>, 'id'>;

/** Bodies that a response may not carry. */
const NO_BODY = new Set([101, 204, 205, 304]);

function createWorkerClient(host: WhisperHost, onProgress: (report: RuntimeProgressReport) => void) {
  let worker: RuntimeWorker | undefined;
  let nextId = 0;
  const pending = new Map<number, { resolve(value: unknown): void; reject(error: Error): void }>();
  let latest = emptyStats();
  const routedFetch = host.desktop()
    ? createModelFetch({ hubPrefix: host.hubPrefix(), modelFetch: host.modelFetch, assetUrl: host.assetUrl, fetch: host.fetch })
    : host.fetch;

  async function serveFetch(target: RuntimeWorker, id: number, url: string): Promise<void> {
    try {
      const response = await routedFetch(url);
      const body = NO_BODY.has(response.status) ? null : await response.arrayBuffer();
      target.post({ type: 'fetched', id, status: response.status, headers: [...response.headers], body }, body ? [body] : []);
    } catch (error) {
      target.post({ type: 'fetch-failed', id, message: errorMessage(error) });
    }
  }

  function settle(id: number) {
    const entry = pending.get(id);
    pending.delete(id);
    return entry;
  }

  /** A worker that fails takes its pending requests with it; the next request starts a new one. */
  function failAll(message: string): void {
    worker?.terminate();
    worker = undefined;
    const failed = [...pending.values()];
    pending.clear();
    for (const entry of failed) entry.reject(new Error(message));
  }

  function running(): RuntimeWorker {
    if (worker) return worker;
    const started = host.startWorker();
    worker = started;
    started.listen(
      (message) => {
        switch (message.type) {
          case 'fetch':
            void serveFetch(started, message.id, message.url);
            break;
          case 'progress':
            onProgress(message.report);
            break;
          case 'done':
            latest = message.stats;
            settle(message.id)?.resolve(message.value);
            break;
          case 'failed':
            settle(message.id)?.reject(new Error(message.message));
            break;
        }
      },
      (message) => {
        if (worker === started) failAll(message);
      },
    );
    return started;
  }

  function request<T>(message: Request, transfer: Transferable[] = []): Promise<T> {
    const id = ++nextId;
    return new Promise<T>((resolve, reject) => {
      pending.set(id, { resolve: resolve as (value: unknown) => void, reject });
      running().post({ ...message, id } as PageMessage, transfer);
    });
  }

  return { request, stats: () => latest, started: () => worker !== undefined };
}

export function createWhisperLoader(host: WhisperHost): WhisperLoader {
  let loaded: LoadedModel | undefined;
  let tracker: ModelProgress | undefined;
  const client = createWorkerClient(host, (report) => {
    if (report.status === 'progress' && report.file) tracker?.update(report.file, report.loaded ?? 0, report.total ?? 0);
  });

  const session: WhisperSession = {
    transcribe(samples, options) {
      // Floats of just this piece: posting a view would copy the whole recording behind it.
      const piece = floatCopy(samples);
      return client.request<AsrOutput>({ type: 'transcribe', samples: piece, options }, [piece.buffer]);
    },
    async detectLanguage(samples) {
      const window = floatCopy(detectionWindow(samples));
      try {
        return await client.request<string | undefined>({ type: 'detect', samples: window }, [window.buffer]);
      } catch (error) {
        console.warn('language detection', error);
        return undefined;
      }
    },
    resetStats: () => client.request<void>({ type: 'reset-stats' }),
    stats: () => client.stats(),
  };

  async function chooseDevice(): Promise<Device> {
    const gpu = host.chromium() ? host.gpu() : undefined;
    if (!gpu) return 'wasm';
    try {
      return (await gpu.requestAdapter()) ? 'webgpu' : 'wasm';
    } catch {
      return 'wasm';
    }
  }

  async function forget(): Promise<void> {
    const previous = loaded;
    loaded = undefined;
    if (!previous || !client.started()) return;
    try {
      await client.request({ type: 'dispose' });
    } catch (error) {
      console.warn('releasing the model', error);
    }
  }

  async function loadWhisper(modelId: string, progress: ProgressCallback): Promise<LoadedModel> {
    if (loaded?.model === modelId) return loaded;
    // At most one model is held: a large one would not fit next to another. The worker lets go
    // of the old one before it loads the new one.
    loaded = undefined;
    const device = await chooseDevice();
    const threads = host.wasmThreads();
    const desktop = host.desktop();
    tracker = createModelProgress(progress);
    const current = tracker;
    const unlisten = desktop
      ? await host.listenModelProgress((event) =>
          // An unknown length counts as what has arrived, so a finished file counts as whole.
          current.update(event.url, event.loaded, event.total === 0 ? event.loaded : event.total),
        )
      : undefined;
    try {
      await client.request({
        type: 'load',
        request: {
          repository: whisperRepository(modelId),
          device,
          dtype: DTYPES[device],
          threads,
          hubPrefix: host.hubPrefix(),
          wasmPaths: host.wasmPaths(device),
          // The desktop app hears of downloads from the host; the runtime only sees local reads there.
          fetchThroughPage: desktop,
          reportProgress: !desktop,
        },
      });
      loaded = { model: modelId, asr: session, device, threads };
      return loaded;
    } finally {
      unlisten?.();
      if (tracker === current) tracker = undefined;
    }
  }

  return { loadWhisper, forget };
}

/**
 * Threads for the WebAssembly backend. The desktop web view offers SharedArrayBuffer without being
 * cross-origin isolated, and the backend then assumes one thread, so the count is set here whenever
 * shared memory can actually be posted to a worker.
 */
export function wasmThreadCount(): number {
  if (typeof SharedArrayBuffer === 'undefined' || typeof MessageChannel === 'undefined') return 1;
  try {
    new MessageChannel().port1.postMessage(new SharedArrayBuffer(1));
  } catch {
    return 1;
  }
  const cores = typeof navigator === 'undefined' ? 1 : navigator.hardwareConcurrency || 1;
  return Math.max(1, Math.min(4, cores));
}

function startPageWorker(): RuntimeWorker {
  const worker = new Worker(new URL('./whisper_worker.ts', import.meta.url), { type: 'module', name: 'whisper' });
  return {
    post: (message, transfer = []) => worker.postMessage(message, transfer),
    listen(onMessage, onFailure) {
      worker.onmessage = (event: MessageEvent<WorkerMessage>) => onMessage(event.data);
      worker.onerror = (event) => {
        event.preventDefault();
        onFailure(event.message || 'the model runtime stopped');
      };
      worker.onmessageerror = () => onFailure('the model runtime sent an unreadable answer');
    },
    terminate: () => worker.terminate(),
  };
}

const absolute = (url: string) => new URL(url, location.href).href;

const pageLoader = createWhisperLoader({
  startWorker: startPageWorker,
  desktop: isDesktop,
  chromium: () => isChromium(),
  hubPrefix,
  // The GPU needs the build that can wait for it inside WebAssembly; that ability slows every
  // call on the processor, so the processor gets the plain build.
  wasmPaths: (device) =>
    device === 'webgpu'
      ? { mjs: absolute(ortGpuFactoryUrl), wasm: absolute(ortGpuWasmUrl) }
      : { mjs: absolute(ortCpuFactoryUrl), wasm: absolute(ortCpuWasmUrl) },
  wasmThreads: wasmThreadCount,
  gpu: () => (typeof navigator === 'undefined' ? undefined : (navigator as { gpu?: { requestAdapter(): Promise<unknown> } }).gpu),
  listenModelProgress: (handler) => listenEvent<ModelProgressEvent>('qmr://model-progress', (event) => handler(event.payload)),
  modelFetch: (url) => invokeCommand<string>('model_fetch', { url }),
  assetUrl,
  fetch: (input, init) => fetch(input, init),
});

export const loadWhisper = pageLoader.loadWhisper;

/** Bytes held by the model cache; 0 in a plain browser or when the host cannot tell. */
export async function modelsSize(): Promise<number> {
  if (!isDesktop()) return 0;
  try {
    const size = await invokeCommand<number>('models_size');
    return typeof size === 'number' ? size : 0;
  } catch {
    return 0;
  }
}

/** Forgets the loaded model (the page's and the host's) and deletes the downloaded ones. */
export async function clearModels(): Promise<void> {
  await pageLoader.forget();
  if (!isDesktop()) return;
  await invokeCommand('speech_release');
  await invokeCommand('models_clear');
}
