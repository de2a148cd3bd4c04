import { useEffect, useRef, useState, type ComponentType } from 'react';
import { isApplePlatform } from '../../core/shortcuts';
import { useStore } from '../../core/use_store';
import { ExportDialog } from '../../documents/export_dialog/ExportDialog';
import { TranscriptEditor } from '../../documents/editor/TranscriptEditor';
import { isBusy, type Job, type JobStatus } from '../../transcription/job';
import { jobStore } from '../../transcription/job_store';
import { ErrorCard } from './ErrorCard';
import { JobHeader } from './JobHeader';
import { closeExport, openExport, saveJob } from './job_actions';
import { jobKeyAction } from './job_keys';
import { jobViewStore } from './job_view_store';
import { ProgressCard } from './ProgressCard';
import { SetupCard } from './SetupCard';
import { useJob, useJobValue } from './use_job';
import './job.css';

/**
 * The selected job: its header and actions, its progress or error, the engine set-up and the editor.
 * The view reads only the job's status and whether it has a transcript: an edit in the transcript
 * re-renders the editor, not the view around it.
 */
export function JobView({ jobId }: { jobId: string }) {
  const status = useJobValue(jobId, (job) => job?.status);
  const hasTranscript = useJobValue(jobId, (job) => job?.transcript !== undefined);
  const error = useJobValue(jobId, (job) => job?.error ?? '');
  const [setupOpen, setSetupOpen] = useState(() => !hasTranscript);
  const exportOpen = useStore(jobViewStore, (state) => state.exportJobId === jobId);

  useCloseWhenDone(status, () => setSetupOpen(false));
  useJobKeys(jobId);
  useEffect(() => () => closeExport(jobId), [jobId]);

  if (!status) return null;
  const busy = isBusy(status);

  return (
    <section className="job-view" aria-labelledby={`job-title-${jobId}`}>
      <JobHeader jobId={jobId} showActions={hasTranscript && !busy} setupOpen={setupOpen} onToggleSetup={() => setSetupOpen((open) => !open)} />
      {busy && <JobCard jobId={jobId} card={ProgressCard} />}
      {!busy && status === 'error' && <ErrorCard message={error} />}
      {setupOpen && !busy && <JobCard jobId={jobId} card={SetupCard} />}
      {hasTranscript && !setupOpen && <TranscriptEditor jobId={jobId} jobs={jobStore} />}
      {exportOpen && hasTranscript && <ExportDialog jobId={jobId} jobs={jobStore} onClose={() => closeExport(jobId)} />}
    </section>
  );
}

/** A card that shows the whole job; drawn only while the editor is not, so it may follow every change. */
function JobCard({ jobId, card: Card }: { jobId: string; card: ComponentType<{ job: Job }> }) {
  const job = useJob(jobId);
  return job ? <Card job={job} /> : null;
}

/** Calls `close` when the status turns "done" (a finished or cancelled run), not when it already was. */
function useCloseWhenDone(status: JobStatus | undefined, close: () => void): void {
  const previous = useRef(status);
  useEffect(() => {
    if (status === 'done' && previous.current !== 'done') close();
    previous.current = status;
  });
}

/** Save, save as and export from the keyboard, also while a new run or the export dialog is open. */
function useJobKeys(jobId: string): void {
  useEffect(() => {
    const apple = isApplePlatform(navigator.platform, navigator.userAgent);
    const onKey = (event: KeyboardEvent) => {
      const action = jobKeyAction(event, apple);
      if (!action) return;
      const job = jobStore.getState().jobs.find((entry) => entry.id === jobId);
      if (!job?.transcript) return;
      event.preventDefault();
      // A held key would otherwise save or download again and again.
      if (event.repeat) return;
      if (action === 'export') openExport(jobId);
      else void saveJob(jobId, { as: action === 'saveAs' });
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, [jobId]);
}
