/** Transcription: the engines, the job list with its runner, the consent gate and unattended runs. */
export {
  ENGINES,
  UPLOAD_ENGINES,
  baseLanguage,
  canTranslate,
  checkEngineKey,
  effectiveTask,
  engineInfo,
  isUploadEngine,
  makeSegment,
  type EngineId,
  type EngineInfo,
  type EngineResult,
} from './engines';
export {
  AUDIO_LANGUAGES,
  BUSY_STATUSES,
  TASKS,
  isBusy,
  type Job,
  type JobStatus,
  type ProgressStatus,
  type TranscriptionTask,
} from './job';
export { jobStore, type JobState } from './job_store';
export { consentStore, requestConsent, type ConsentAnswer, type ConsentRequest } from './consent';
export { CANCELLED, throwIfCancelled, type CancelToken, type ProgressCallback } from './run_control';
export { askNotificationPermissionWhenQueued, notifyDone } from './notify';
export { transcribeJob } from './transcribe_job';
export { WHISPER_LANGUAGE_NAMES, WHISPER_MODELS, isChromium, type WhisperModel } from './whisper_models';
export { clearModels, loadWhisper, modelsSize, type LoadedModel } from './whisper_runtime';
export { runCommandLineIfRequested, runSelftestIfRequested } from './launch_runs';
