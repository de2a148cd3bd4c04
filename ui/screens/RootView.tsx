import { useEffect, useState } from 'react';
import { applyLanguage, languageStore } from '../core/i18n';
import { settingOf, settingsStore } from '../core/settings';
import { applyTheme } from '../core/theme';
import { useStore } from '../core/use_store';
import { runCommandLineIfRequested, runSelftestIfRequested } from '../transcription/launch_runs';
import { BootScreen } from './BootScreen';
import { ScreenBoundary } from './common/ScreenBoundary';
import { MainWindow } from './MainWindow';
import { startUnsavedWorkGuard } from './main/unsaved_work';

/** Shows the boot screen until the settings and the languages are in (see `startBoot`), then the main window. */
export function RootView() {
  const loaded = useStore(settingsStore, (state) => state.loaded);
  const uiLang = useStore(settingsStore, (state) => settingOf(state.s, 'uiLang'));
  const theme = useStore(settingsStore, (state) => settingOf(state.s, 'theme'));
  const ready = useStore(languageStore, (state) => state.ready);
  // A command-line run works without anyone at the window: no screens, no questions.
  const [headless, setHeadless] = useState(false);

  const booted = ready && loaded;
  useEffect(() => {
    if (booted) applyLanguage(uiLang);
  }, [booted, uiLang]);

  // Unattended and command-line runs start once settings and languages are in place, as a user's job
  // would. Nobody is there to answer questions in them, and their results are written out; otherwise
  // unsaved work is guarded from here on.
  useEffect(() => {
    if (!booted) return;
    let stop: (() => void) | undefined;
    let ended = false;
    const unattended = runSelftestIfRequested();
    const commandLine = runCommandLineIfRequested();
    void commandLine.then(setHeadless);
    void Promise.all([unattended, commandLine]).then(([selftest, headless]) => {
      if (!selftest && !headless && !ended) stop = startUnsavedWorkGuard();
    });
    return () => {
      ended = true;
      stop?.();
    };
  }, [booted]);

  useEffect(() => applyTheme(theme), [theme]);

  if (!booted) return <BootScreen />;
  return headless ? null : (
    <ScreenBoundary>
      <MainWindow />
    </ScreenBoundary>
  );
}
