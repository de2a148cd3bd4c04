import { CircleAlert, CircleCheck, FileHeadphone, LoaderCircle, Trash2 } from 'lucide-react';
import { memo } from 'react';
import { formatSize } from '../../core/media_types';
import { useTranslate } from '../../core/use_translate';
import { isBusy, type Job } from '../../transcription/job';
import { jobStore } from '../../transcription/job_store';
import { removeJob } from './actions';

/** The narrowest the sidebar's bar gets, so that a job that has just begun still shows one. */
const MIN_BAR_PCT = 3;

function StatusIcon({ job }: { job: Job }) {
  if (job.status === 'done') return <CircleCheck size={18} className="job-icon job-icon-done" aria-hidden="true" />;
  if (job.status === 'error') return <CircleAlert size={18} className="job-icon job-icon-error" aria-hidden="true" />;
  if (isBusy(job.status)) return <LoaderCircle size={18} className="job-icon job-icon-busy" aria-hidden="true" />;
  return <FileHeadphone size={18} className="job-icon job-icon-idle" aria-hidden="true" />;
}

function showsSize(job: Job): boolean {
  return !isBusy(job.status) && job.status !== 'error' && job.status !== 'done';
}

/** The line under the name: what the job is doing, or its file's size while it waits for the user. */
export function jobSubLine(job: Job, t: (key: string) => string): string {
  if (isBusy(job.status)) {
    const pct = Math.round(job.progress);
    return pct !== 0 ? `${t(`status.${job.status}`)} ${pct}%` : t(`status.${job.status}`);
  }
  if (showsSize(job)) return formatSize(job.size);
  return t(`status.${job.status}`);
}

const unsavedTranscript = (job: Job) => Boolean(job.dirty && job.transcript);

/**
 * Removes the job and, when the focus was on its bin, hands it to the job that takes its place in
 * the list (the one before it when it was the last), or to the add button of an empty list.
 */
async function removeFromList(jobId: string, bin: HTMLElement): Promise<void> {
  const sidebar = bin.closest('.sidebar');
  const index = jobStore.getState().jobs.findIndex((job) => job.id === jobId);
  const hadFocus = document.activeElement === bin;
  if (!(await removeJob(jobId)) || !hadFocus || !sidebar) return;
  const jobs = jobStore.getState().jobs;
  const next = jobs[Math.min(index, jobs.length - 1)];
  const items = [...sidebar.querySelectorAll<HTMLElement>('.job-select')];
  const target = next ? items.find((item) => item.dataset.jobId === next.id) : sidebar.querySelector<HTMLElement>('.sidebar-add');
  target?.focus();
}

/** Whether the item would draw the same: an edit in the transcript changes the job, not its item. */
function sameItem(a: { job: Job; selected: boolean }, b: { job: Job; selected: boolean }): boolean {
  const x = a.job;
  const y = b.job;
  return (
    a.selected === b.selected &&
    x.id === y.id &&
    x.name === y.name &&
    x.path === y.path &&
    x.size === y.size &&
    x.status === y.status &&
    x.progress === y.progress &&
    unsavedTranscript(x) === unsavedTranscript(y)
  );
}

/** One job in the sidebar: selecting it shows its view; the bin removes it. */
export const JobItem = memo(function JobItem({ job, selected }: { job: Job; selected: boolean }) {
  const t = useTranslate();
  const busy = isBusy(job.status);
  const unsaved = unsavedTranscript(job);
  return (
    <li className={selected ? 'job-item selected' : 'job-item'}>
      <button
        type="button"
        className="job-select"
        data-job-id={job.id}
        aria-current={selected ? 'true' : undefined}
        onClick={() => jobStore.getState().select(job.id)}
      >
        <StatusIcon job={job} />
        <span className="job-text">
          <span className="job-name" title={job.path ?? job.name}>
            <bdi className="job-name-text">{job.name}</bdi>
            {/* Outside the name, so that a long name cut short still shows it. */}
            {unsaved && <span className="job-dirty"> •</span>}
          </span>
          <span className="job-sub">
            {/* A size reads left to right in every language ("1.2 MB"). */}
            {showsSize(job) ? <bdi dir="ltr">{jobSubLine(job, t)}</bdi> : jobSubLine(job, t)}
          </span>
          {busy && (
            <span className="job-bar" aria-hidden="true">
              <span style={{ inlineSize: `${Math.min(100, Math.max(MIN_BAR_PCT, job.progress))}%` }} />
            </span>
          )}
        </span>
      </button>
      <button
        type="button"
        className="icon-button job-remove"
        title={t('side.remove')}
        aria-label={`${t('side.remove')}: ${job.name}`}
        onClick={(event) => void removeFromList(job.id, event.currentTarget)}
      >
        <Trash2 size={15} aria-hidden="true" />
      </button>
    </li>
  );
}, sameItem);
