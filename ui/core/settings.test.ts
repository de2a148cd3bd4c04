import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import {
  acceptConsent,
  customFoldersIn,
  defaultSettings,
  mergeStoredSettings,
  needsConsent,
  revokeConsent,
  serializeSettings,
  settingOf,
  settingsStore,
  webdavIn,
} from './settings';

describe('reading values of a damaged settings file', () => {
  const damaged = mergeStoredSettings(
    JSON.stringify({ theme: 5, autoStart: 'yes', consent: ['groq'], customFolders: { path: '/x' }, webdav: 'dav', exportFormat: 'srt', exportDest: null }),
  );

  it('keeps the stored values as they are, and reads each of another type as its default', () => {
    expect(damaged).toMatchObject({ theme: 5, autoStart: 'yes', consent: ['groq'], exportDest: null });
    expect(settingOf(damaged, 'theme')).toBe('auto');
    expect(settingOf(damaged, 'autoStart')).toBe(false);
    expect(settingOf(damaged, 'consent')).toEqual({});
    expect(settingOf(damaged, 'customFolders')).toEqual([]);
    expect(settingOf(damaged, 'exportDest')).toBe('local');
    expect(settingOf(damaged, 'exportFormat')).toBe('srt');
  });

  it('keeps only the added folders that name a path, and makes every WebDAV field a text', () => {
    expect(customFoldersIn(damaged.customFolders)).toEqual([]);
    expect(customFoldersIn([null, 3, { path: 7 }, { path: '' }, { path: '/a', label: 2 }, { path: '/b', label: 'B' }])).toEqual([
      { path: '/a', label: '' },
      { path: '/b', label: 'B' },
    ]);
    expect(webdavIn(damaged.webdav)).toEqual({ label: '', url: '', user: '', password: '' });
    expect(webdavIn({ url: 'https://d', user: 4 })).toEqual({ label: '', url: 'https://d', user: '', password: '' });
  });
});

describe('loading settings', () => {
  it('takes every default when nothing, "{}" or a partial object is stored', () => {
    expect(mergeStoredSettings(null)).toEqual(defaultSettings);
    expect(mergeStoredSettings('{}')).toEqual(defaultSettings);
    expect(mergeStoredSettings('{"theme":"dark"}')).toEqual({ ...defaultSettings, theme: 'dark' });
  });

  it('falls back to the defaults for text that is not a JSON object', () => {
    for (const text of ['not json', '[1,2]', 'null', '"text"']) expect(mergeStoredSettings(text)).toEqual(defaultSettings);
  });

  it('keeps the defaults in their order, then unknown keys in stored order, and nested objects whole', () => {
    const merged = mergeStoredSettings('{"zeta":1,"theme":"dark","alpha":true,"webdav":{"url":"https://d"}}');
    const keys = Object.keys(merged);
    expect(keys.slice(0, Object.keys(defaultSettings).length)).toEqual(Object.keys(defaultSettings));
    expect(keys.slice(-2)).toEqual(['zeta', 'alpha']);
    expect(merged.webdav).toEqual({ url: 'https://d' });
    expect(serializeSettings(merged).split('\n')[1]).toBe('  "uiLang": "",');
  });
});

describe('saving settings', () => {
  const storage = new Map<string, string>();
  const setItem = vi.fn((key: string, value: string) => void storage.set(key, value));

  beforeEach(() => {
    vi.useFakeTimers();
    storage.clear();
    setItem.mockClear();
    vi.stubGlobal('localStorage', { getItem: (key: string) => storage.get(key) ?? null, setItem });
    settingsStore.setState({ s: { ...defaultSettings }, loaded: true });
  });
  afterEach(() => {
    vi.useRealTimers();
    vi.unstubAllGlobals();
  });

  it('writes once, 300 ms after the last of ten quick changes, with the state after the tenth', () => {
    for (let i = 1; i <= 10; i++) {
      settingsStore.getState().set({ serverModel: `model-${i}` });
      vi.advanceTimersByTime(10);
    }
    vi.advanceTimersByTime(289);
    expect(setItem).not.toHaveBeenCalled();
    vi.advanceTimersByTime(1);
    expect(setItem).toHaveBeenCalledTimes(1);
    const written = JSON.parse(storage.get('qmr-settings')!);
    expect(written.serverModel).toBe('model-10');
    expect(storage.get('qmr-settings')).toBe(JSON.stringify(written, null, 2));
  });

  it('loads what browser storage holds, and nothing is written by loading', async () => {
    storage.set('qmr-settings', '{"engine":"groq","extra":5}');
    await settingsStore.getState().load();
    expect(settingsStore.getState().s.engine).toBe('groq');
    expect(settingsStore.getState().s.extra).toBe(5);
    vi.advanceTimersByTime(1000);
    expect(setItem).not.toHaveBeenCalled();
  });

  it('asks consent only for uploading engines, records it in ISO form and forgets it on revoke', () => {
    expect(needsConsent('groq')).toBe(true);
    expect(needsConsent('server')).toBe(false);
    expect(needsConsent('whisper-local')).toBe(false);
    acceptConsent('groq', new Date(Date.UTC(2026, 0, 2, 3, 4, 5, 6)));
    expect(settingsStore.getState().s.consent).toEqual({ groq: '2026-01-02T03:04:05.006Z' });
    expect(needsConsent('groq')).toBe(false);
    revokeConsent();
    expect(needsConsent('groq')).toBe(true);
  });
});
