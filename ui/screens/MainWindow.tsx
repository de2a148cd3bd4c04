import { Suspense, useEffect } from 'react';
import { watchOpenPaths } from '../core/open_paths';
import { installShortcuts } from '../core/shortcuts';
import { exitIfOnlyTimingStartUp } from '../core/startup_timing';
import { useStore } from '../core/use_store';
import { closeSettings, openSettings, windowStore } from '../core/window_store';
import { jobStore } from '../transcription/job_store';
import { askNotificationPermissionWhenQueued } from '../transcription/notify';
import { Toasts } from './common/Toasts';
import { JobView, preloadDeferredScreens, SettingsDialog } from './deferred_screens';
import { ConsentDialog } from './job/ConsentDialog';
import { DragVeil } from './main/DragVeil';
import { openPaths } from './main/actions';
import { listenForDrops } from './main/drop_listener';
import { GLOBAL_SHORTCUTS } from './main/global_shortcuts';
import { RecoveryDialog } from './main/RecoveryDialog';
import { Sidebar } from './main/Sidebar';
import { TopBar } from './main/TopBar';
import { Welcome } from './main/Welcome';

/** The single screen: top bar, job list and content, and what shows over them. */
export function MainWindow() {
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
      <TopBar />
      <div className="main-row">
        <Sidebar />
        <main className="main-body">
          <Suspense fallback={null}>{selected ? <JobView key={selected} jobId={selected} /> : <Welcome />}</Suspense>
        </main>
      </div>
      <DragVeil />
      <Suspense fallback={null}>
        {settingsTab && <SettingsDialog tab={settingsTab} onTab={openSettings} onClose={closeSettings} />}
      </Suspense>
      <ConsentDialog />
      <RecoveryDialog />
      <Toasts />
    </div>
  );
}
