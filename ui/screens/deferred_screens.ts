/**
 * The parts of the window that are not on its first screen: the job view (with the transcript editor
 * and the export dialog) and the settings dialog, and the engines a job runs with. The window is
 * drawn without them; they are fetched in the first quiet moment after, so that the first click on a
 * job or on the settings does not wait for them either.
 */
import { lazy } from 'react';

const loadJobView = () => import('./job/JobView');
const loadSettingsDialog = () => import('./settings/SettingsDialog');
const loadEngines = () => import('../transcription/transcribe_job');

export const JobView = lazy(() => loadJobView().then((module) => ({ default: module.JobView })));
export const SettingsDialog = lazy(() => loadSettingsDialog().then((module) => ({ default: module.SettingsDialog })));

// After the first paint, but not later than this even when the page stays busy.
const PRELOAD_LATEST_MS = 1000;

/** Fetches the deferred parts once the page is idle after the first paint; answers a cancel. */
export function preloadDeferredScreens(): () => void {
  const preload = () => {
    for (const load of [loadJobView, loadSettingsDialog, loadEngines]) {
      load().catch((error) => console.error('preloading a part of the window', error));
    }
  };
  if (typeof requestIdleCallback === 'function') {
    const handle = requestIdleCallback(preload, { timeout: PRELOAD_LATEST_MS });
    return () => cancelIdleCallback(handle);
  }
  const timer = setTimeout(preload, 0);
  return () => clearTimeout(timer);
}
