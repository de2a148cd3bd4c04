/**
 * One entry of the job list: a media file, the engine and spoken language chosen for it, where its
 * transcription stands, and its transcript.
 */
import type { MediaFile } from '../core/media_types';
import { settingOf, type Settings } from '../core/settings';
import { newId, taskOf, type Segment, type Transcript, type TranscriptionTask } from '../documents/transcript';

export type { TranscriptionTask } from '../documents/transcript';

export type ProgressStatus = 'decoding' | 'model' | 'uploading' | 'transcribing' | 'waiting';
export type JobStatus = 'ready' | 'queued' | ProgressStatus | 'done' | 'error';

/** While a job is in one of these, it shows progress and a Cancel button instead of its engine choice. */
export const BUSY_STATUSES: readonly JobStatus[] = Object.freeze([
  'queued',
  'decoding',
  'model',
  'uploading',
  'transcribing',
  'waiting',
]);

export function isBusy(status: JobStatus): boolean {
  return BUSY_STATUSES.includes(status);
}

/** The time reached in the audio out of its length, in seconds. */
export interface AudioPosition {
  reached: number;
  total: number;
}

export interface Job extends MediaFile {
  id: string;
  status: JobStatus;
  /** Percent of the current step, 0 to 100. */
  progress: number;
  /** Engine id. */
  engine: string;
  /** "auto" or a code of AUDIO_LANGUAGES. */
  language: string;
  /**
   * Transcribe (also when absent), or translate into English. Kept as chosen when the engine
   * changes; an engine that cannot translate transcribes (`effectiveTask`).
   */
  task?: TranscriptionTask;
  /** Short text beside the status, such as the piece counter. */
  detail?: string;
  /** How far into the audio the current step has come, when the engine says: on a long file the percentage moves slowly. */
  position?: AudioPosition;
  /** What a running job has written so far, for the job view to show; gone once the job ends. */
  liveSegments?: Segment[];
  /** Message of the last failure. */
  error?: string;
  /** Kept when a later run fails or is cancelled. */
  transcript?: Transcript;
  /** The transcript has changes that no project file holds. */
  dirty?: boolean;
  projectPath?: string;
}

/** The spoken-language choices, in the order they are offered. */
export const AUDIO_LANGUAGES: readonly string[] = Object.freeze([
  'auto', 'it', 'en', 'fr', 'es', 'de', 'pt', 'zh', 'ja', 'ko', 'ru', 'ar', 'nl', 'pl', 'sv', 'tr', 'el', 'he',
  'hi', 'uk', 'cs', 'ro', 'hu', 'da', 'fi', 'no', 'ca', 'sk', 'sl', 'hr', 'bg', 'sr', 'lt', 'lv', 'et', 'fa',
  'id', 'vi', 'th', 'ms',
]);

/** The task choices, in the order they are offered, and the keys of their names. */
export const TASKS: readonly TranscriptionTask[] = Object.freeze(['transcribe', 'translate']);
export const TASK_LABEL_KEYS: Readonly<Record<TranscriptionTask, string>> = Object.freeze({
  transcribe: 'job.taskTranscribe',
  translate: 'job.taskTranslate',
});

/** A fresh job for an added file, with the default engine, language and task of these settings. */
export function jobFromMedia(media: MediaFile, settings: Settings): Job {
  const job: Job = {
    id: newId(),
    name: media.name,
    size: media.size,
    mime: media.mime,
    status: 'ready',
    progress: 0,
    engine: settingOf(settings, 'engine'),
    language: settingOf(settings, 'audioLang'),
    task: taskOf(settings.task),
  };
  if (media.path !== undefined) job.path = media.path;
  if (media.file !== undefined) job.file = media.file;
  return job;
}
