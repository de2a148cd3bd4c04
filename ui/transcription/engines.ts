/**
 * The six transcription engines the user chooses from, what every engine returns, and the check that
 * tells whether an engine can run with the current settings.
 */
import { currentSettings, UPLOADING_ENGINES, type Settings } from '../core/settings';
import { translate } from '../core/i18n';
import { newId, type Segment, type TranscriptionTask } from '../documents/transcript';

export type EngineId = 'whisper-local' | 'groq' | 'assemblyai' | 'deepgram' | 'server' | 'openai';

export interface EngineInfo {
  id: EngineId;
  /** Shown as it stands in every language. */
  name: string;
  descKey: string;
  priceKey: string;
  /** The engine tells speakers apart. */
  speakers: boolean;
  /** The audio stays on the user's machine or network. */
  offline: boolean;
  /** The engine can put the speech into English instead of writing it down as spoken. */
  translates: boolean;
  /** Where the provider makes keys; none for engines without a key. */
  keyUrl?: string;
}

/** In the order the engine choices are shown. */
export const ENGINES: readonly EngineInfo[] = Object.freeze([
  {
    id: 'whisper-local',
    name: 'Whisper (offline)',
    descKey: 'engine.whisperLocal.desc',
    priceKey: 'price.free',
    speakers: false,
    offline: true,
    translates: true,
  },
  {
    id: 'groq',
    name: 'Groq Whisper',
    descKey: 'engine.groq.desc',
    priceKey: 'price.freeKey',
    speakers: false,
    offline: false,
    translates: true,
    keyUrl: 'https://console.groq.com/keys',
  },
  {
    id: 'assemblyai',
    name: 'AssemblyAI',
    descKey: 'engine.assemblyai.desc',
    priceKey: 'price.credits',
    speakers: true,
    offline: false,
    translates: false,
    keyUrl: 'https://www.assemblyai.com/dashboard/signup',
  },
  {
    id: 'deepgram',
    name: 'Deepgram',
    descKey: 'engine.deepgram.desc',
    priceKey: 'price.credits',
    speakers: true,
    offline: false,
    translates: false,
    keyUrl: 'https://console.deepgram.com/signup',
  },
  {
    id: 'server',
    name: 'Whisper server',
    descKey: 'engine.server.desc',
    priceKey: 'price.free',
    speakers: false,
    offline: true,
    translates: true,
  },
  {
    id: 'openai',
    name: 'OpenAI',
    descKey: 'engine.openai.desc',
    priceKey: 'price.paid',
    speakers: false,
    offline: false,
    translates: true,
    keyUrl: 'https://platform.openai.com/api-keys',
  },
]);

/** The engines that send the audio to an online service; they stand behind the consent question. */
export const UPLOAD_ENGINES: readonly string[] = UPLOADING_ENGINES;

export function isUploadEngine(id: string): boolean {
  return UPLOAD_ENGINES.includes(id);
}

export function engineInfo(id: string): EngineInfo | undefined {
  return ENGINES.find((engine) => engine.id === id);
}

/** The ids of the engines that can translate, in the order the engine choices are shown. */
export const TRANSLATING_ENGINES: readonly string[] = ENGINES.filter((engine) => engine.translates).map((engine) => engine.id);

/** Whether the engine can translate the speech into English. */
export function canTranslate(id: string): boolean {
  return engineInfo(id)?.translates === true;
}

/** The task an engine runs for a job: a translation only where the engine can make one. */
export function effectiveTask(job: { engine: string; task?: TranscriptionTask }): TranscriptionTask {
  return job.task === 'translate' && canTranslate(job.engine) ? 'translate' : 'transcribe';
}

/** Added to an engine's display name when it translated, so the transcript says what it holds. */
export const TRANSLATED_SUFFIX = ' → English';

/** What every engine resolves to; the runner turns it into a Transcript. */
export interface EngineResult {
  /** Raw timed pieces in audio order, texts trimmed, `speaker` only when the service named one. */
  segments: Segment[];
  /** Seconds of audio. */
  duration: number;
  /** Display name stored in the transcript. */
  engine: string;
  /** Detected or given language code; "auto" when neither is known. "en" for a translation. */
  language: string;
  /** Only for a translation: the code of the language spoken, when it was given or detected. */
  sourceLanguage?: string;
}

const KEY_FIELDS: Partial<Record<string, { field: keyof Settings; messageKey: string }>> = {
  groq: { field: 'groqKey', messageKey: 'err.needGroq' },
  openai: { field: 'openaiKey', messageKey: 'err.needOpenai' },
  assemblyai: { field: 'assemblyaiKey', messageKey: 'err.needAssembly' },
  deepgram: { field: 'deepgramKey', messageKey: 'err.needDeepgram' },
};

/** A text setting, trimmed; a value of another type counts as empty. */
export function settingText(settings: Settings, field: keyof Settings): string {
  const value = settings[field];
  return typeof value === 'string' ? value.trim() : '';
}

/** The message that keeps the engine from running with these settings, or nothing when it can run. */
export function checkEngineKey(id: string, settings: Settings = currentSettings()): string | undefined {
  if (id === 'server') {
    // Deliberately case-sensitive: the address is used exactly as typed.
    const url = settingText(settings, 'serverUrl');
    return url.startsWith('http://') || url.startsWith('https://') ? undefined : translate('err.needServer');
  }
  const need = KEY_FIELDS[id];
  if (need && settingText(settings, need.field) === '') return translate(need.messageKey);
  return undefined;
}

/** The part of a language code before its region: "pt-BR" and "pt_br" give "pt". */
export function baseLanguage(code: string): string {
  return code.split(/[-_]/)[0].toLowerCase();
}

export function makeSegment(start: number, end: number, text: string, speaker?: string): Segment {
  const segment: Segment = { id: newId(), start, end, text: text.trim() };
  if (speaker) segment.speaker = speaker;
  return segment;
}
