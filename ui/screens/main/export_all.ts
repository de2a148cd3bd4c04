/** "Export all": which jobs it offers, and whether its dialog is open (with the jobs it opened on). */
import { createStore } from '../../core/store';
import { isBusy, type Job } from '../../transcription/job';
import { jobStore } from '../../transcription/job_store';

/** Jobs with a transcript that no run is replacing right now. */
export function exportableJobs(jobs: readonly Job[]): Job[] {
  return jobs.filter((job) => job.transcript !== undefined && !isBusy(job.status));
}

export const exportAllStore = createStore<{ jobIds: readonly string[] | null }>(() => ({ jobIds: null }));

/** Opens the dialog on the jobs exportable now; with fewer than two there is nothing to batch. */
export function openExportAll(): void {
  const jobIds = exportableJobs(jobStore.getState().jobs).map((job) => job.id);
  if (jobIds.length >= 2) exportAllStore.setState({ jobIds });
}

export function closeExportAll(): void {
  exportAllStore.setState({ jobIds: null });
}
