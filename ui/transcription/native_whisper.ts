/**
 * The offline engine in the desktop app: the host decodes the file and runs whisper.cpp on its
 * samples, so the sound never passes through the page. The page fetches the model through the
 * host's model cache, starts the job, follows its progress and the segments it finds, and passes a
 * cancel on to the host at once.
 */
import { errorMessage } from '../core/errors';
import { translate } from '../core/i18n';
import { currentSettings } from '../core/settings';
import { hubPrefix } from '../core/service_config';
import { invokeCommand, listenEvent, type HostEvent } from '../core/host_bridge';
import type { Segment, TranscriptionTask, Word } from '../documents';
import { makeSegment, settingText, TRANSLATED_SUFFIX, type EngineResult } from './engines';
import { createModelProgress } from './model_progress';
import { CANCELLED, throwIfCancelled, type CancelToken, type ProgressCallback } from './run_control';
import { ggmlModelUrl } from './whisper_models';
import type { NativeWhisperStats } from './whisper_stats';

/** A segment as the host sends it; times in seconds. */
export interface HostSegment {
  start: number;
  end: number;
  text: string;
  words?: Word[];
}

export interface NativeJob {
  path: string;
  language: string;
  /** 'transcribe' (the default) or 'translate' (into English). */
  task?: TranscriptionTask;
}

export interface NativeWhisperDeps {
  modelId(): string;
  hubPrefix(): string;
  invoke<T>(name: string, args: Record<string, unknown>): Promise<T>;
  listen<T>(name: string, handler: (event: HostEvent<T>) => void): Promise<() => void>;
  /** Calls `check` every `ms` until the returned function is called. */
  every(ms: number, check: () => void): () => void;
}

const hostDeps: NativeWhisperDeps = {
  modelId: () => settingText(currentSettings(), 'whisperModel') || 'base',
  hubPrefix,
  invoke: (name, args) => invokeCommand(name, args),
  listen: (name, handler) => listenEvent(name, handler),
  every: (ms, check) => {
    const timer = setInterval(check, ms);
    return () => clearInterval(timer);
  },
};

/** How the host's answer begins when no decoder could read the file. */
const CANNOT_DECODE = 'cannot decode: ';

/** How the host's answer begins when whisper.cpp could not load the model file. */
const MODEL_NOT_LOADED = 'the model could not be loaded: ';

/** How the host's answer begins when the engine's worker process ended under the job; what follows says how. */
export const ENGINE_STOPPED = 'The offline engine stopped unexpectedly';

/** How often the cancel token is looked at; the host then stops within a fraction of a second. */
const CANCEL_CHECK_MS = 100;

let runs = 0;

interface SpeechProgress {
  job: string;
  stage: 'decoding' | 'transcribing';
  pct: number;
  /** While transcribing: the time reached in the audio, and its length, in seconds. */
  position?: number;
  duration?: number;
}

interface SpeechAnswer {
  segments: HostSegment[];
  duration: number;
  language: string;
  stats?: NativeWhisperStats;
}

let lastStats: NativeWhisperStats | undefined;

/** Where the time of the last native run went, for unattended runs' result files. */
export function lastNativeStats(): NativeWhisperStats | undefined {
  return lastStats;
}

export function segmentFromHost(segment: HostSegment): Segment {
  const made = makeSegment(segment.start, segment.end, segment.text);
  const words = (segment.words ?? []).filter((word) => word.text.trim() !== '');
  if (words.length > 0) made.words = words.map(({ start, end, text }) => ({ start, end, text }));
  return made;
}

async function fetchModel(modelId: string, progress: ProgressCallback, deps: NativeWhisperDeps): Promise<string> {
  const url = ggmlModelUrl(deps.hubPrefix(), modelId);
  const download = createModelProgress(progress);
  progress('model', 0);
  const stop = await deps.listen<{ url: string; loaded: number; total: number }>('qmr://model-progress', ({ payload }) => {
    if (payload.url === url) download.update(url, payload.loaded, payload.total);
  });
  try {
    return await deps.invoke<string>('model_fetch', { url });
  } finally {
    stop();
  }
}

/**
 * Runs one job in the host on the model file at `model`: follows its progress, language and
 * segments, and passes a cancel on at once.
 */
async function runHostJob(
  job: NativeJob,
  model: string,
  progress: ProgressCallback,
  token: CancelToken,
  onSegments: (segments: Segment[]) => void,
  deps: NativeWhisperDeps,
): Promise<SpeechAnswer> {
  const id = `native-${++runs}`;
  const found: Segment[] = [];
  let languageKnown = job.language !== '' && job.language !== 'auto';
  const stops = await Promise.all([
    deps.listen<SpeechProgress>('qmr://speech-progress', ({ payload }) => {
      if (payload.job !== id || token.cancelled) return;
      if (payload.stage === 'decoding') progress('decoding', payload.pct);
      else {
        const position = payload.duration ? { reached: payload.position ?? 0, total: payload.duration } : undefined;
        progress('transcribing', payload.pct, languageKnown ? undefined : translate('progress.detectLang'), position);
      }
    }),
    deps.listen<{ job: string }>('qmr://speech-language', ({ payload }) => {
      if (payload.job === id) languageKnown = true;
    }),
    deps.listen<{ job: string; segments: HostSegment[] }>('qmr://speech-segments', ({ payload }) => {
      if (payload.job !== id || token.cancelled) return;
      found.push(...payload.segments.map(segmentFromHost).filter((segment) => segment.text !== ''));
      onSegments([...found]);
    }),
  ]);
  let cancelSent = false;
  const stopWatching = deps.every(CANCEL_CHECK_MS, () => {
    if (!token.cancelled || cancelSent) return;
    cancelSent = true;
    deps.invoke('transcribe_local_cancel', { job: id }).catch((error) => console.warn('transcribe_local_cancel', error));
  });
  try {
    progress('decoding', 0);
    return await deps.invoke<SpeechAnswer>('transcribe_local', {
      job: id,
      path: job.path,
      model,
      language: job.language || 'auto',
      task: job.task ?? 'transcribe',
    });
  } catch (error) {
    if (token.cancelled) throw new Error(CANCELLED);
    throw error;
  } finally {
    stopWatching();
    for (const stop of stops) stop();
  }
}

/**
 * Runs the job on the cached model. A cached file that whisper.cpp cannot load (cut off, or damaged
 * on the disk) would fail every job: it is set aside and downloaded again, once, before the job fails.
 */
async function runWithSoundModel(
  job: NativeJob,
  modelId: string,
  progress: ProgressCallback,
  token: CancelToken,
  onSegments: (segments: Segment[]) => void,
  deps: NativeWhisperDeps,
): Promise<SpeechAnswer> {
  let model = await fetchModel(modelId, progress, deps);
  for (let attempt = 1; ; attempt++) {
    throwIfCancelled(token);
    try {
      return await runHostJob(job, model, progress, token, onSegments, deps);
    } catch (error) {
      if (!errorMessage(error).startsWith(MODEL_NOT_LOADED)) throw error;
      if (attempt > 1) throw new Error(translate('err.modelUnloadable', { path: model }));
      console.error('transcribe_local', errorMessage(error));
    }
    await deps.invoke('model_set_aside', { url: ggmlModelUrl(deps.hubPrefix(), modelId) });
    model = await fetchModel(modelId, progress, deps);
  }
}

/**
 * Transcribes the file at `job.path`. `onSegments` receives every segment found so far each time
 * new ones arrive, for the job view to show while the job runs.
 */
export async function transcribeNative(
  job: NativeJob,
  progress: ProgressCallback,
  token: CancelToken,
  onSegments: (segments: Segment[]) => void = () => {},
  deps: NativeWhisperDeps = hostDeps,
): Promise<EngineResult> {
  const modelId = deps.modelId();
  let answer: SpeechAnswer;
  try {
    answer = await runWithSoundModel(job, modelId, progress, token, onSegments, deps);
  } catch (error) {
    const message = errorMessage(error);
    if (message.startsWith(CANNOT_DECODE)) {
      console.error('transcribe_local', message);
      throw new Error(translate('err.unsupportedFormat'));
    }
    if (message.startsWith(ENGINE_STOPPED)) throw new Error(translate('err.engineStopped') + message.slice(ENGINE_STOPPED.length));
    throw error;
  }
  progress('transcribing', 100);
  lastStats = answer.stats;
  const spoken = answer.language === 'auto' ? job.language : answer.language;
  const result: EngineResult = {
    segments: answer.segments.map(segmentFromHost),
    duration: answer.duration,
    engine: `Whisper ${modelId} (CPU)`,
    language: spoken,
  };
  if (job.task !== 'translate') return result;
  // A translation is English; the language heard stays known for the job's header.
  const translated: EngineResult = { ...result, engine: result.engine + TRANSLATED_SUFFIX, language: 'en' };
  if (spoken && spoken !== 'auto') translated.sourceLanguage = spoken;
  return translated;
}

/** Frees the model the host holds between offline jobs. */
export async function releaseNativeModel(): Promise<void> {
  await invokeCommand('speech_release');
}
