import { Suspense, useEffect } from 'react';
import { watchOpenPaths } from '../core/open_paths';
import { installShortcuts } from '../core/shortcuts';
import { exitIfOnlyTimingStartUp } from '../core/startup_timing';
import { useStore } from '../core/use_store';
import { useTranslate } from '../core/use_translate';
import { closeSettings, openSettings, windowStore } from '../core/window_store';
import { consentStore } from '../transcription/consent';
import { jobStore } from '../transcription/job_store';
import { askNotificationPermissionWhenQueued } from '../transcription/notify';
import { ScreenBoundary } from './common/ScreenBoundary';
import { Toasts } from './common/Toasts';
import { JobView, preloadDeferredScreens, SettingsDialog } from './deferred_screens';
import { ConsentDialog } from './job/ConsentDialog';
import { DragVeil } from './main/DragVeil';
import { openPaths } from './main/actions';
import { listenForDrops } from './main/drop_listener';
import { GLOBAL_SHORTCUTS } from './main/global_shortcuts';
import { RecoveryDialog } from './main/RecoveryDialog';
import { recoveryOfferStore } from './main/unsaved_work';
import { Sidebar } from './main/Sidebar';
import { TopBar } from './main/TopBar';
import { Welcome } from './main/Welcome';

/** A consent dialog that failed cannot be answered: leaving it is a no. */
const cancelConsent = () => consentStore.getState().pending?.resolve('cancel');
/** A recovery offer that failed is made again at the next start: its copies stay on disk. */
const putOffRecovery = () => recoveryOfferStore.setState({ offered: [] });

/**
 * The single screen: top bar, job list and content, and what shows over them. Each part fails on
 * its own: the others, and every job, stay.
 */
export function MainWindow() {
  const t = useTranslate();
  const selected = useStore(jobStore, (state) => state.selected);
  const settingsTab = useStore(windowStore, (state) => state.settingsTab);

  useEffect(() => askNotificationPermissionWhenQueued(jobStore), []);
  useEffect(() => installShortcuts(GLOBAL_SHORTCUTS), []);
  useEffect(() => listenForDrops(), []);
  // Files given at launch, by "Open with" or by a second launch are opened like dropped files.
  useEffect(() => watchOpenPaths((paths) => void openPaths(paths)), []);
  useEffect(exitIfOnlyTimingStartUp, []);
  useEffect(preloadDeferredScreens, []);

  return (
    <div className="main-window">
      <ScreenBoundary>
        <TopBar />
      </ScreenBoundary>
      <div className="main-row">
        <ScreenBoundary>
          <Sidebar />
        </ScreenBoundary>
        <main className="main-body">
          {/* Another job is another view: it starts afresh, also after this one failed. */}
          <ScreenBoundary key={selected ?? ''}>
            <Suspense fallback={null}>{selected ? <JobView key={selected} jobId={selected} /> : <Welcome />}</Suspense>
          </ScreenBoundary>
        </main>
      </div>
      <DragVeil />
      {settingsTab && (
        <ScreenBoundary dialogTitle={t('app.settings')} onClose={closeSettings}>
          <Suspense fallback={null}>
            <SettingsDialog tab={settingsTab} onTab={openSettings} onClose={closeSettings} />
          </Suspense>
        </ScreenBoundary>
      )}
      <ScreenBoundary dialogTitle={t('consent.title')} onClose={cancelConsent}>
        <ConsentDialog />
      </ScreenBoundary>
      <ScreenBoundary dialogTitle={t('recovery.title')} onClose={putOffRecovery}>
        <RecoveryDialog />
      </ScreenBoundary>
      <Toasts />
    </div>
  );
}
