/**
 * Runs a Whisper model folder's ONNX files outside the app, on a given ONNX Runtime build: one
 * 30-s window at a time, the encoder once and the merged decoder token by token with its cache, as
 * the speech runtime in the page drives them. Greedy choice of the next token; the window ends at
 * end-of-text or at the decoder's last position. Beneath it, the window step by step, for callers
 * that choose the tokens themselves and read the scores.
 */
import { join } from 'node:path';
import {
  DECODER_POSITIONS,
  FRAMES,
  MEL_BINS,
  VOCABULARY,
  WHISPER_SIZES,
  type WhisperDimensions,
  type WhisperSize,
} from './dimensions';
import { DECODER_FILE, ENCODER_FILE } from './model_folder';
import { END_OF_TEXT, FIRST_LANGUAGE, START_OF_TRANSCRIPT, TRANSCRIBE } from './vocabulary';

export interface WindowRun {
  /** Generated tokens, end-of-text included. */
  tokens: number[];
  encoderMs: number;
  /** All decoder steps of the window, the first (prompt and cross-attention cache) included. */
  decoderMs: number;
  firstStepMs: number;
}

export interface WhisperRunner {
  transcribeWindow(features: Float32Array): Promise<WindowRun>;
  release(): Promise<void>;
}

/** What the runner needs of an ONNX Runtime build (onnxruntime-node and onnxruntime-web offer the same). */
export interface RuntimeBuild {
  session(path: string): Promise<RunnerSession>;
  tensor(type: 'float32', data: Float32Array, dims: number[]): RunnerTensor;
  tensor(type: 'int64', data: BigInt64Array, dims: number[]): RunnerTensor;
  tensor(type: 'bool', data: boolean[], dims: number[]): RunnerTensor;
}

export interface RunnerTensor {
  readonly data: unknown;
}

export interface RunnerSession {
  run(feeds: Record<string, RunnerTensor>): Promise<Record<string, RunnerTensor>>;
  release(): Promise<void>;
}

/** One window whose encoder has run; the decoder's cache grows with each step. */
export interface WindowDecoder {
  encoderMs: number;
  /** Feeds the next tokens and returns the scores of the whole vocabulary for the token after them. */
  step(tokens: number[]): Promise<Float32Array>;
}

export interface WhisperSessions {
  openWindow(features: Float32Array): Promise<WindowDecoder>;
  release(): Promise<void>;
}

/** The id with the highest score; the lowest id among equals. */
export function bestToken(scores: Float32Array): number {
  let best = 0;
  for (let id = 1; id < scores.length; id++) if (scores[id] > scores[best]) best = id;
  return best;
}

export async function loadWhisperSessions(
  build: RuntimeBuild,
  encoderFile: string,
  decoderFile: string,
  dims: WhisperDimensions,
): Promise<WhisperSessions> {
  const encoder = await build.session(encoderFile);
  const decoder = await build.session(decoderFile);
  const { heads, width, decoderLayers } = dims;
  const headSize = width / heads;
  const empty = () => build.tensor('float32', new Float32Array(0), [1, heads, 0, headSize]);

  async function openWindow(features: Float32Array): Promise<WindowDecoder> {
    if (features.length !== MEL_BINS * FRAMES) throw new Error(`a window has ${MEL_BINS} × ${FRAMES} features`);
    const started = performance.now();
    const encoded = await encoder.run({ input_features: build.tensor('float32', features, [1, MEL_BINS, FRAMES]) });
    const encoderMs = performance.now() - started;
    const hidden = encoded.last_hidden_state;

    const cache: Record<string, RunnerTensor> = {};
    for (let layer = 0; layer < decoderLayers; layer++) {
      for (const part of ['decoder', 'encoder']) {
        for (const kind of ['key', 'value']) cache[`past_key_values.${layer}.${part}.${kind}`] = empty();
      }
    }
    let first = true;
    async function step(tokens: number[]): Promise<Float32Array> {
      const output = await decoder.run({
        input_ids: build.tensor('int64', BigInt64Array.from(tokens, BigInt), [1, tokens.length]),
        encoder_hidden_states: hidden,
        ...cache,
        use_cache_branch: build.tensor('bool', [!first], [1]),
      });
      for (const name of Object.keys(output)) {
        // The cross-attention cache comes only from the first step; later ones return placeholders.
        if (name.startsWith('present.') && (first || name.includes('.decoder.'))) {
          cache[name.replace('present', 'past_key_values')] = output[name];
        }
      }
      first = false;
      const logits = output.logits.data as Float32Array;
      return logits.subarray(logits.length - VOCABULARY);
    }
    return { encoderMs, step };
  }

  return {
    openWindow,
    async release() {
      await encoder.release();
      await decoder.release();
    },
  };
}

export async function loadWhisperRunner(build: RuntimeBuild, folder: string, size: WhisperSize): Promise<WhisperRunner> {
  const sessions = await loadWhisperSessions(build, join(folder, ENCODER_FILE), join(folder, DECODER_FILE), WHISPER_SIZES[size]);

  async function transcribeWindow(features: Float32Array): Promise<WindowRun> {
    const window = await sessions.openWindow(features);
    let input = [START_OF_TRANSCRIPT, FIRST_LANGUAGE, TRANSCRIBE];
    const tokens: number[] = [];
    let firstStepMs = 0;
    const started = performance.now();
    for (let position = 0; position + input.length <= DECODER_POSITIONS; position += input.length) {
      const stepStarted = performance.now();
      const best = bestToken(await window.step(input));
      if (tokens.length === 0) firstStepMs = performance.now() - stepStarted;
      tokens.push(best);
      if (best === END_OF_TEXT) break;
      input = [best];
    }
    return { tokens, encoderMs: window.encoderMs, decoderMs: performance.now() - started, firstStepMs };
  }

  return { transcribeWindow, release: () => sessions.release() };
}
