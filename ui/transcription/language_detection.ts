/**
 * Which language is spoken, from one decoder step over the first 30 s of sound: the language token
 * the model finds most likely to follow the start-of-transcript token.
 */
import { SAMPLE_RATE } from '../core/audio_pieces';
import { runtimeTokenTensor, type WhisperPipeline } from './whisper_runtime';

/** Quieter than this counts as silence before the speech starts. */
const SOUND_LEVEL = 0.02;
const WINDOW = 30 * SAMPLE_RATE;
/** Sound that starts this close to the end is too short to judge; the start of the file is used instead. */
const END_MARGIN = 5 * SAMPLE_RATE;

/** Where the window to listen to starts: the first sound, unless it lies in the last 5 s. */
export function detectionStart(samples: Float32Array): number {
  let first = -1;
  for (let i = 0; i < samples.length; i++) {
    if (Math.abs(samples[i]) >= SOUND_LEVEL) {
      first = i;
      break;
    }
  }
  return first < 0 || first >= samples.length - END_MARGIN ? 0 : first;
}

/** The language code, or nothing when the model cannot tell (failures are logged, never thrown). */
export async function detectLanguage(
  asr: WhisperPipeline,
  samples: Float32Array,
  tokenTensor: (id: number) => unknown = runtimeTokenTensor,
): Promise<string | undefined> {
  try {
    const config = asr.model.generation_config;
    const languageIds = config?.lang_to_id;
    if (!languageIds) return undefined;
    const start = detectionStart(samples);
    const { input_features } = await asr.processor(samples.subarray(start, start + WINDOW));
    const { logits } = await asr.model({
      input_features,
      decoder_input_ids: tokenTensor(Number(config.decoder_start_token_id)),
    });
    const vocabulary = logits.dims[logits.dims.length - 1];
    const lastRow = logits.data.length - vocabulary;
    let best: string | undefined;
    let bestScore = -Infinity;
    for (const [token, id] of Object.entries(languageIds)) {
      const score = logits.data[lastRow + id];
      // Strictly greater: on equal scores the earlier language wins.
      if (best === undefined || score > bestScore) {
        best = token;
        bestScore = score;
      }
    }
    return best?.replace(/[<|>]/g, '');
  } catch (error) {
    console.warn('language detection', error);
    return undefined;
  }
}
