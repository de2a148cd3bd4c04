/**
 * What end-to-end tests may reach in the running page. Loaded and exposed only when a test asked for
 * them (see `testHooksWanted`).
 */
import { ArrivingSamples } from './core/arriving_samples';
import { loadSamples, pcm16Samples } from './core/audio_loading';
import { encodeWav, splitAtQuietPoints, floatCopy } from './core/audio_pieces';
import { languageStore } from './core/i18n';
import { settingsStore } from './core/settings';
import { openSettings, windowStore } from './core/window_store';
import { renderExport } from './documents/export/render';
import { exportOptions } from './documents/export_dialog/export_actions';
import { projectJson } from './documents/project';
import { openPaths } from './screens/main/actions';
import { recoveryOfferStore } from './screens/main/unsaved_work';
import { transcribeArrivingAudio } from './transcription/arriving_upload';
import { jobStore } from './transcription/job_store';
import { transcribeOpenAiCompatible } from './transcription/openai_compatible';
import { lastWhisperStats } from './transcription/whisper_engine';
import { clearModels, modelsSize } from './transcription/whisper_runtime';

/**
 * The stores, what the shell's file drops call (a test cannot make the window system drop files), and
 * the audio path's stages so that benchmarks can time each one in the real app.
 */
const hooks = {
  settingsStore,
  jobStore,
  languageStore,
  windowStore,
  recoveryOfferStore,
  openSettings,
  openPaths,
  loadSamples,
  pcm16Samples,
  floatCopy,
  splitAtQuietPoints,
  encodeWav,
  transcribeOpenAiCompatible,
  ArrivingSamples,
  transcribeArrivingAudio,
  clearModels,
  modelsSize,
  lastWhisperStats,
  exportOptions,
  renderExport,
  projectJson,
};

export type TestHooks = typeof hooks;

declare global {
  interface Window {
    __qmrTest?: TestHooks;
  }
}

export function exposeTestHooks(): void {
  window.__qmrTest = hooks;
}
