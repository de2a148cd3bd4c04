/**
 * Where an offline run's time goes: the model runtime's encoder and decoder sessions and its feature
 * extraction, timed from outside. Unattended runs put these figures in their result file, so that a
 * slow machine can be told from a slow engine.
 */

export interface WhisperStats {
  device: string;
  /** Threads the WebAssembly backend was given. */
  threads: number;
  pieces: number;
  /** 30-s windows: one encoder pass each. */
  windows: number;
  encoderSeconds: number;
  /** One decoder step per token; a window's first step also reads the prompt. */
  decoderSteps: number;
  decoderSeconds: number;
  /** Log-mel features of the windows, computed in script. */
  featureSeconds: number;
  languageSeconds: number;
  /** The runtime's calls on the pieces, from samples in to text out. */
  pipelineSeconds: number;
}

/** The same for the native engine, as the host reports it from whisper.cpp's own timings. */
export interface NativeWhisperStats {
  threads: number;
  /** Loading the model; 0 when it was held already from an earlier job. */
  loadSeconds: number;
  /** 0 when the job named its language. */
  detectionSeconds: number;
  /** 30-s windows: one encoder pass each. */
  windows: number;
  /** Text tokens of the segments found. */
  tokens: number;
  encoderMsPerWindow: number;
  decoderMsPerToken: number;
}

export function emptyStats(device = '', threads = 0): WhisperStats {
  return {
    device,
    threads,
    pieces: 0,
    windows: 0,
    encoderSeconds: 0,
    decoderSteps: 0,
    decoderSeconds: 0,
    featureSeconds: 0,
    languageSeconds: 0,
    pipelineSeconds: 0,
  };
}

type Timed = (...args: never[]) => unknown;

/** Calls `add` with the seconds of every call of `target[key]`, which keeps working as before. */
function timeMethod(target: Record<string, unknown>, key: string, add: (seconds: number) => void): void {
  const original = target[key];
  if (typeof original !== 'function') return;
  target[key] = async function (this: unknown, ...args: unknown[]) {
    const started = performance.now();
    try {
      return await (original as Timed).apply(this, args as never[]);
    } finally {
      add((performance.now() - started) / 1000);
    }
  };
}

/**
 * Times the pipeline's sessions and feature extraction into whatever `current()` returns at the
 * time of each call. Parts the runtime does not have are left untimed.
 */
export function timePipeline(pipeline: unknown, current: () => WhisperStats): void {
  const asr = pipeline as {
    model?: { sessions?: Record<string, Record<string, unknown>> };
    processor?: { feature_extractor?: Record<string, unknown> };
  };
  const sessions = asr.model?.sessions ?? {};
  for (const [name, session] of Object.entries(sessions)) {
    if (name === 'model') {
      timeMethod(session, 'run', (seconds) => {
        current().windows++;
        current().encoderSeconds += seconds;
      });
    } else if (name.startsWith('decoder')) {
      timeMethod(session, 'run', (seconds) => {
        current().decoderSteps++;
        current().decoderSeconds += seconds;
      });
    }
  }
  if (asr.processor?.feature_extractor) {
    timeMethod(asr.processor.feature_extractor, '_call', (seconds) => (current().featureSeconds += seconds));
  }
}
