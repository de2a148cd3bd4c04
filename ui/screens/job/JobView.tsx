import { useEffect, useRef, useState, type ComponentType, type RefObject } from 'react';
import { isApplePlatform } from '../../core/shortcuts';
import { useStore } from '../../core/use_store';
import { useTranslate } from '../../core/use_translate';
import { openDialogCount } from '../../core/widgets/dialog_stack';
import { ExportDialog } from '../../documents/export_dialog/ExportDialog';
import { TranscriptEditor } from '../../documents/editor/TranscriptEditor';
import { isBusy, type Job, type JobStatus } from '../../transcription/job';
import { jobStore } from '../../transcription/job_store';
import { ScreenBoundary } from '../common/ScreenBoundary';
import { ErrorCard } from './ErrorCard';
import { JobHeader } from './JobHeader';
import { LiveTranscript } from './LiveTranscript';
import { closeExport, openExport, saveJob } from './job_actions';
import { jobKeyAction } from './job_keys';
import { clearRunFocus, jobViewStore } from './job_view_store';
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
  const t = useTranslate();
  const status = useJobValue(jobId, (job) => job?.status);
  const hasTranscript = useJobValue(jobId, (job) => job?.transcript !== undefined);
  const error = useJobValue(jobId, (job) => job?.error ?? '');
  const liveSegments = useJobValue(jobId, (job) => job?.liveSegments);
  const [setupOpen, setSetupOpen] = useState(() => !hasTranscript);
  const exportOpen = useStore(jobViewStore, (state) => state.exportJobId === jobId);

  const section = useRef<HTMLElement>(null);
  useCloseWhenDone(status, () => setSetupOpen(false));
  useFocusAfterRun(jobId, status, section);
  useJobKeys(jobId);
  useEffect(() => () => closeExport(jobId), [jobId]);
  useEffect(() => () => clearRunFocus(jobId), [jobId]);

  if (!status) return null;
  const busy = isBusy(status);

  return (
    <section ref={section} className="job-view" aria-labelledby={`job-title-${jobId}`}>
      <JobHeader jobId={jobId} showActions={hasTranscript && !busy} setupOpen={setupOpen} onToggleSetup={() => setSetupOpen((open) => !open)} />
      {busy && <JobCard jobId={jobId} card={ProgressCard} />}
      {busy && liveSegments && liveSegments.length > 0 && <LiveTranscript segments={liveSegments} />}
      {!busy && status === 'error' && <ErrorCard message={error} />}
      {setupOpen && !busy && <JobCard jobId={jobId} card={SetupCard} />}
      {hasTranscript && !setupOpen && !(busy && liveSegments) && <TranscriptEditor jobId={jobId} jobs={jobStore} />}
      {exportOpen && hasTranscript && (
        <ScreenBoundary dialogTitle={t('export.title')} onClose={() => closeExport(jobId)}>
          <ExportDialog jobId={jobId} jobs={jobStore} onClose={() => closeExport(jobId)} />
        </ScreenBoundary>
      )}
    </section>
  );
}

/** No dialog is open, or only this job's export dialog. */
function onlyOwnExportOpen(jobId: string): boolean {
  const open = openDialogCount();
  return open === 0 || (open === 1 && jobViewStore.getState().exportJobId === jobId);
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

/**
 * When the user starts or cancels a run, the button pressed goes away with the card it was on: the
 * focus goes on to the progress card's Cancel, or back to the button that starts a run (in the
 * header once there is a transcript, since the set-up card then closes). Focus the user has put
 * elsewhere meanwhile stays there.
 */
function useFocusAfterRun(jobId: string, status: JobStatus | undefined, section: RefObject<HTMLElement | null>): void {
  const control = useStore(jobViewStore, (state) => (state.focusRequest?.jobId === jobId ? state.focusRequest.control : null));
  useEffect(() => {
    if (!control || !status || (control === 'cancel') !== isBusy(status)) return;
    const selector = control === 'cancel' ? '.job-cancel' : status === 'done' ? '.job-retranscribe' : '.job-go';
    const active = document.activeElement;
    if (active === null || active === document.body) section.current?.querySelector<HTMLElement>(selector)?.focus();
    clearRunFocus(jobId);
  });
}

/**
 * Save, save as and export from the keyboard, also while a new run or the export dialog is open;
 * not while another dialog is, since each of them opens one.
 */
function useJobKeys(jobId: string): void {
  useEffect(() => {
    const apple = isApplePlatform(navigator.platform, navigator.userAgent);
    const onKey = (event: KeyboardEvent) => {
      const action = jobKeyAction(event, apple);
      if (!action) return;
      const job = jobStore.getState().jobs.find((entry) => entry.id === jobId);
      if (!job?.transcript) return;
      event.preventDefault();
      if (!onlyOwnExportOpen(jobId)) return;
      // A held key would otherwise save or download again and again.
      if (event.repeat) return;
      if (action === 'export') openExport(jobId);
      else void saveJob(jobId, { as: action === 'saveAs' });
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, [jobId]);
}
