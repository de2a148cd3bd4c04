import { useEffect } from 'react';
import { applyLanguage, languageStore, loadLanguages } from '../core/i18n';
import { settingsStore } from '../core/settings';
import { applyTheme } from '../core/theme';
import { useStore } from '../core/use_store';
import { runSelftestIfRequested } from '../transcription/selftest';
import { BootScreen } from './BootScreen';
import { MainWindow } from './MainWindow';

/** Boots the page (settings, then languages) and shows the main window once languages are ready. */
export function RootView() {
  const loaded = useStore(settingsStore, (state) => state.loaded);
  const uiLang = useStore(settingsStore, (state) => state.s.uiLang);
  const theme = useStore(settingsStore, (state) => state.s.theme);
  const ready = useStore(languageStore, (state) => state.ready);

  useEffect(() => {
    void settingsStore.getState().load();
  }, []);

  useEffect(() => {
    if (loaded) void loadLanguages(settingsStore.getState().s.uiLang);
  }, [loaded]);

  useEffect(() => {
    if (ready) applyLanguage(uiLang);
  }, [ready, uiLang]);

  // An unattended run starts once settings and languages are in place, as a user's job would.
  useEffect(() => {
    if (ready) void runSelftestIfRequested();
  }, [ready]);

  useEffect(() => applyTheme(theme), [theme]);

  return ready ? <MainWindow /> : <BootScreen />;
}
