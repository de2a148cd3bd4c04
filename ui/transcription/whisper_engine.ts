/**
 * The offline engine: the samples are cut into pieces at quiet points and run through the Whisper
 * model one piece at a time, with progress between pieces and the cancel token checked before each.
 */
import { samplesDuration, splitAtQuietPoints, SAMPLE_RATE, type Samples } from '../core/audio_pieces';
import { translate } from '../core/i18n';
import { currentSettings } from '../core/settings';
import type { Segment, TranscriptionTask } from '../documents';
import { baseLanguage, makeSegment, settingText, TRANSLATED_SUFFIX, type EngineResult } from './engines';
import { throwIfCancelled, type CancelToken, type ProgressCallback } from './run_control';
import { isChromium, whisperLanguageName } from './whisper_models';
import { loadWhisper, type AsrOutput, type LoadedModel, type WhisperSession } from './whisper_runtime';
import type { WhisperStats } from './whisper_stats';

export interface WhisperEngineDeps {
  modelId(): string;
  chromium(): boolean;
  loadWhisper(modelId: string, progress: ProgressCallback): Promise<LoadedModel>;
  detectLanguage(asr: WhisperSession, samples: Samples): Promise<string | undefined>;
  sleep(ms: number): Promise<void>;
}

const pageDeps: WhisperEngineDeps = {
  modelId: () => settingText(currentSettings(), 'whisperModel') || 'base',
  chromium: () => isChromium(),
  loadWhisper,
  detectLanguage: (asr, samples) => asr.detectLanguage(samples),
  sleep: (ms) => new Promise((resolve) => setTimeout(resolve, ms)),
};

let lastStats: WhisperStats | undefined;

/** Where the time of the last offline run went, for unattended runs' result files. */
export function lastWhisperStats(): WhisperStats | undefined {
  return lastStats;
}

/** Chromium runs long pieces well; elsewhere the runtime copes better with the model's own 30 s. */
const CHROMIUM_PIECE_SECONDS = 300;
const OTHER_PIECE_SECONDS = 30;
/** Lets the page show the new progress before the model takes the thread. */
const PAINT_PAUSE_MS = 30;

function pieceSegments(output: AsrOutput, start: number, length: number): Segment[] {
  const chunks = output.chunks ?? [{ text: output.text, timestamp: [0, length] }];
  // The model times the last window as if it were 30 s long, and may place text after the sound
  // has ended: such times are held to the piece.
  const inside = (time: number) => Math.min(Math.max(time, 0), length);
  const segments: Segment[] = [];
  for (const chunk of chunks) {
    if (typeof chunk.text !== 'string' || chunk.text.trim() === '') continue;
    const [from, to] = chunk.timestamp ?? [];
    segments.push(makeSegment(start + inside(from ?? 0), start + inside(to ?? length), chunk.text));
  }
  return segments;
}

/** What the job asks of the model: the language spoken ("auto" to detect it) and the task. */
export interface WhisperRequest {
  language: string;
  task: TranscriptionTask;
}

export async function transcribeWhisper(
  samples: Samples,
  { language, task }: WhisperRequest,
  progress: ProgressCallback,
  token: CancelToken,
  deps: WhisperEngineDeps = pageDeps,
): Promise<EngineResult> {
  const modelId = deps.modelId();
  progress('model', 0);
  const model = await deps.loadWhisper(modelId, progress);
  await model.asr.resetStats();
  const pieces = splitAtQuietPoints(samples, deps.chromium() ? CHROMIUM_PIECE_SECONDS : OTHER_PIECE_SECONDS);

  // A translation needs the spoken language too: the model is told what it hears, and the header shows it.
  let code = language && language !== 'auto' ? baseLanguage(language) : undefined;
  if (!code) {
    progress('transcribing', 0, translate('progress.detectLang'));
    code = await deps.detectLanguage(model.asr, samples);
  }
  const options: Record<string, unknown> = {
    chunk_length_s: 30,
    stride_length_s: 5,
    return_timestamps: true,
    task,
  };
  if (code) options.language = whisperLanguageName(code);

  const segments: Segment[] = [];
  try {
    for (const [index, piece] of pieces.entries()) {
      throwIfCancelled(token);
      progress('transcribing', (index / pieces.length) * 100, translate('progress.piece', { i: index + 1, n: pieces.length }));
      await deps.sleep(PAINT_PAUSE_MS);
      const output = await model.asr.transcribe(piece.data, options);
      segments.push(...pieceSegments(output, piece.start, piece.data.length / SAMPLE_RATE));
    }
  } finally {
    lastStats = model.asr.stats();
  }

  progress('transcribing', 100);
  const engine = `Whisper ${modelId} (${model.device === 'webgpu' ? 'GPU' : 'CPU'})`;
  if (task === 'translate') {
    const result: EngineResult = { segments, duration: samplesDuration(samples), engine: engine + TRANSLATED_SUFFIX, language: 'en' };
    if (code) result.sourceLanguage = code;
    return result;
  }
  return { segments, duration: samplesDuration(samples), engine, language: code ?? language };
}
