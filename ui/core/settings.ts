/**
 * The user's settings: every key with its default, loading (stored text merged over the defaults)
 * and saving (whole object as JSON, 300 ms after the last change).
 */
import { invokeCommand, isDesktop } from './host_bridge';
import { createStore } from './store';

export interface WebDavSettings {
  label: string;
  url: string;
  user: string;
  password: string;
}

export interface CustomFolder {
  label: string;
  path: string;
}

export interface Settings {
  uiLang: string;
  theme: string;
  engine: string;
  /** "transcribe" or "translate": what new jobs do with the speech, where their engine can translate. */
  task: string;
  audioLang: string;
  whisperModel: string;
  groqKey: string;
  openaiKey: string;
  assemblyaiKey: string;
  deepgramKey: string;
  serverUrl: string;
  serverKey: string;
  serverModel: string;
  /** What the own server receives: "wav" (any server reads it) or "flac" (about half the bytes). */
  serverUploadFormat: string;
  /** Pieces of one file sent to the own server at the same time, 1–16. */
  serverRequests: number;
  autoStart: boolean;
  /** Jobs of online engines that run at the same time, 1–8. */
  onlineJobs: number;
  exportFormat: string;
  exportTimestamps: boolean;
  exportSpeakers: boolean;
  exportParagraphs: boolean;
  /** SubRip and WebVTT: one sentence-sized line per cue instead of the cue rules below. */
  subtitleOneLine: boolean;
  /** Columns per subtitle line. */
  subtitleLineWidth: number;
  subtitleLines: number;
  /** Seconds a cue may stay on screen at most… */
  subtitleMaxSeconds: number;
  /** …and at least. */
  subtitleMinSeconds: number;
  /** Milliseconds between cues. */
  subtitleGapMs: number;
  /** Reading speed, characters per second. */
  subtitleCps: number;
  /** WebVTT: a timestamp before each word. */
  subtitleKaraoke: boolean;
  consent: Record<string, string>;
  exportDest: string;
  cloudFolderName: string;
  customFolders: CustomFolder[];
  webdav: WebDavSettings;
  /** Keys written by other versions are kept and written back. */
  [unknownKey: string]: unknown;
}

/** In this key order a fresh settings file is written. */
export const defaultSettings: Readonly<Settings> = Object.freeze({
  uiLang: '',
  theme: 'auto',
  engine: 'whisper-local',
  task: 'transcribe',
  audioLang: 'auto',
  whisperModel: 'base',
  groqKey: '',
  openaiKey: '',
  assemblyaiKey: '',
  deepgramKey: '',
  serverUrl: 'http://127.0.0.1:8080/v1',
  serverKey: '',
  serverModel: 'whisper-1',
  serverUploadFormat: 'wav',
  serverRequests: 1,
  autoStart: false,
  onlineJobs: 3,
  exportFormat: 'docx',
  exportTimestamps: true,
  exportSpeakers: true,
  exportParagraphs: false,
  subtitleOneLine: false,
  subtitleLineWidth: 42,
  subtitleLines: 2,
  subtitleMaxSeconds: 7,
  subtitleMinSeconds: 1,
  subtitleGapMs: 80,
  subtitleCps: 17,
  subtitleKaraoke: false,
  consent: {},
  exportDest: 'local',
  cloudFolderName: 'Quillmere',
  customFolders: [],
  webdav: { label: '', url: '', user: '', password: '' },
});

/** The engines that upload audio to a service and therefore ask for consent first. */
export const UPLOADING_ENGINES = ['groq', 'assemblyai', 'deepgram', 'openai'] as const;

export const SETTINGS_STORAGE_KEY = 'qmr-settings';
export const SAVE_DELAY_MS = 300;

export interface SettingsState {
  s: Settings;
  loaded: boolean;
  load(): Promise<void>;
  set(patch: Partial<Settings>): void;
}

/** Defaults first in their own order, then keys only the stored object has, in its order. */
export function mergeStoredSettings(storedText: string | null | undefined): Settings {
  const merged: Settings = { ...defaultSettings };
  if (storedText == null) return merged;
  let parsed: unknown;
  try {
    parsed = JSON.parse(storedText);
  } catch {
    return merged;
  }
  if (parsed === null || typeof parsed !== 'object' || Array.isArray(parsed)) return merged;
  return Object.assign(merged, parsed as Record<string, unknown>);
}

export function serializeSettings(settings: Settings): string {
  return JSON.stringify(settings, null, 2);
}

async function readStoredText(): Promise<string | null> {
  try {
    if (isDesktop()) return await invokeCommand<string | null>('settings_read');
    return globalThis.localStorage?.getItem(SETTINGS_STORAGE_KEY) ?? null;
  } catch {
    return null;
  }
}

async function writeStoredText(text: string): Promise<void> {
  if (isDesktop()) {
    try {
      await invokeCommand('settings_write', { contents: text });
    } catch (error) {
      console.error('saving settings failed:', error);
    }
    return;
  }
  try {
    globalThis.localStorage?.setItem(SETTINGS_STORAGE_KEY, text);
  } catch {
    // Browser storage may be full or disabled; the settings stay in memory.
  }
}

let saveTimer: ReturnType<typeof setTimeout> | undefined;
let inMemoryOnly = false;

/**
 * From now on changes stay in memory: a command-line run overrides settings (keys from the
 * environment among them) for itself only, and none of that may reach the user's settings file.
 */
export function keepSettingsInMemory(): void {
  inMemoryOnly = true;
  if (saveTimer !== undefined) clearTimeout(saveTimer);
  saveTimer = undefined;
}

function saveSettings(settings: Settings): void {
  if (inMemoryOnly) return;
  if (saveTimer !== undefined) clearTimeout(saveTimer);
  saveTimer = setTimeout(() => {
    saveTimer = undefined;
    void writeStoredText(serializeSettings(settings));
  }, SAVE_DELAY_MS);
}

export const settingsStore = createStore<SettingsState>((setState, getState) => ({
  s: { ...defaultSettings },
  loaded: false,
  async load() {
    const stored = await readStoredText();
    setState({ s: mergeStoredSettings(stored), loaded: true });
  },
  set(patch) {
    const next: Settings = { ...getState().s, ...patch };
    setState({ s: next });
    saveSettings(next);
  },
}));

/** Whether `value` has the shape of `model`: both lists, both plain objects, or the same primitive type. */
function sameKind(value: unknown, model: unknown): boolean {
  if (Array.isArray(model)) return Array.isArray(value);
  if (typeof model === 'object' && model !== null) return typeof value === 'object' && value !== null && !Array.isArray(value);
  return typeof value === typeof model;
}

/**
 * A key's value as the code may use it. A damaged or hand-edited file may hold anything, and the
 * file is left as it is when loaded: a stored value of another type than the key's default is read
 * as absent, that is as the default.
 */
export function settingOf<K extends keyof typeof defaultSettings>(settings: Settings, key: K): Settings[K] {
  const value = settings[key];
  return sameKind(value, defaultSettings[key]) ? value : defaultSettings[key];
}

const textOr = (value: unknown, fallback = ''): string => (typeof value === 'string' ? value : fallback);

/** The stored `customFolders` that name a path, each with a text label (empty when it has none). */
export function customFoldersIn(stored: unknown): CustomFolder[] {
  if (!Array.isArray(stored)) return [];
  return (stored as unknown[]).flatMap((entry) => {
    const folder = entry as Partial<Record<keyof CustomFolder, unknown>> | null;
    if (typeof folder !== 'object' || folder === null || typeof folder.path !== 'string' || folder.path === '') return [];
    return [{ label: textOr(folder.label), path: folder.path }];
  });
}

/** The stored `webdav` account, each of its fields a text (empty when missing or of another type). */
export function webdavIn(stored: unknown): WebDavSettings {
  const account = (sameKind(stored, defaultSettings.webdav) ? stored : {}) as Partial<Record<keyof WebDavSettings, unknown>>;
  return { label: textOr(account.label), url: textOr(account.url), user: textOr(account.user), password: textOr(account.password) };
}

/** The settings of this moment; read at the point of use, never cached. */
export function currentSettings(): Settings {
  return settingsStore.getState().s;
}

export function needsConsent(engine: string): boolean {
  if (!(UPLOADING_ENGINES as readonly string[]).includes(engine)) return false;
  return !settingOf(currentSettings(), 'consent')[engine];
}

/** Records that the user accepted uploading to `engine`, now (ISO-8601 UTC with milliseconds). */
export function acceptConsent(engine: string, now: Date = new Date()): void {
  settingsStore.getState().set({ consent: { ...settingOf(currentSettings(), 'consent'), [engine]: now.toISOString() } });
}

export function revokeConsent(): void {
  settingsStore.getState().set({ consent: {} });
}
