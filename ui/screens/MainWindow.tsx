import { useEffect } from 'react';
import { askNotificationPermissionWhenQueued } from '../transcription/notify';
import { jobStore } from '../transcription/job_store';
import { exitIfOnlyTimingStartUp } from '../test_hooks';

/** The main window's frame; the job list, the job view and the dialogs live inside it. */
export function MainWindow() {
  useEffect(() => askNotificationPermissionWhenQueued(jobStore), []);
  useEffect(exitIfOnlyTimingStartUp, []);

  return (
    <div className="main-window">
      <header className="main-header">
        <img src="/logo.svg" alt="Quillmere" height={32} />
      </header>
      <main className="main-body" />
    </div>
  );
}
