/**
 * The offline engine's models and the language names its runtime takes.
 */
import { WHISPER_LANGUAGES } from './whisper_languages';

export interface WhisperModel {
  id: string;
  labelKey: string;
  /** Approximate download, shown beside the label. */
  size: string;
}

export const WHISPER_MODELS: readonly WhisperModel[] = Object.freeze([
  { id: 'tiny', labelKey: 'model.tiny', size: '≈ 45 MB' },
  { id: 'base', labelKey: 'model.base', size: '≈ 80 MB' },
  { id: 'small', labelKey: 'model.small', size: '≈ 250 MB' },
  { id: 'large-v3-turbo', labelKey: 'model.large', size: '≈ 600 MB' },
]);

/** The model's repository on the model hub. */
export function whisperRepository(modelId: string): string {
  return `onnx-community/whisper-${modelId}`;
}

/** The repository of the native engine's model files on the model hub. */
export const GGML_REPOSITORY = 'ggerganov/whisper.cpp';

/** The native engine's file for each model: 8-bit weights, and 5-bit for the large one. */
const GGML_FILES: Record<string, string> = {
  tiny: 'ggml-tiny-q8_0.bin',
  base: 'ggml-base-q8_0.bin',
  small: 'ggml-small-q8_0.bin',
  'large-v3-turbo': 'ggml-large-v3-turbo-q5_0.bin',
};

/** Where the native engine's file of a model lies on the hub; an unknown model id gets the base model's. */
export function ggmlModelUrl(hubPrefix: string, modelId: string): string {
  return `${hubPrefix}${GGML_REPOSITORY}/resolve/main/${GGML_FILES[modelId] ?? GGML_FILES.base}`;
}

/** Language codes to the names the runtime's `language` option takes. */
export const WHISPER_LANGUAGE_NAMES = WHISPER_LANGUAGES;

/** The runtime's name for a language code; a code the table lacks is passed as it is. */
export function whisperLanguageName(code: string): string {
  return Object.hasOwn(WHISPER_LANGUAGE_NAMES, code) ? WHISPER_LANGUAGE_NAMES[code] : code;
}

/** Chromium-based web views (the desktop host's always is one) run long pieces well and the backend in a worker. */
export function isChromium(userAgent: string = typeof navigator === 'undefined' ? '' : navigator.userAgent): boolean {
  return /(Chrome|Edg)\//.test(userAgent);
}
