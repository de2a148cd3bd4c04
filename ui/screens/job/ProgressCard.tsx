import { CircleStop, CloudUpload } from 'lucide-react';
import { languageDisplayName, languageStore } from '../../core/i18n';
import { useStore } from '../../core/use_store';
import { useTranslate } from '../../core/use_translate';
import { engineInfo, isUploadEngine } from '../../transcription/engines';
import type { Job } from '../../transcription/job';
import { audioPositionClocks, progressPercentText } from '../../transcription/progress_text';
import { ProgressBar } from '../common/ProgressBar';
import { cancelFromView } from './job_actions';

/** A running or queued transcription: what it does now, how far it is, and a way to stop it. */
export function ProgressCard({ job }: { job: Job }) {
  const t = useTranslate();
  const lang = useStore(languageStore, (state) => state.lang);
  const status = t(`status.${job.status}`);
  const percent = job.status === 'queued' ? '' : progressPercentText(job.progress, lang);
  // On a long file the percentage moves slowly; the time reached in the audio shows it moving.
  const reached = job.position ? t('progress.position', audioPositionClocks(job.position)) : '';
  const indeterminate = job.status === 'queued' || job.status === 'waiting';
  return (
    <div className="job-card job-progress">
      <div className="job-progress-top">
        <div className="job-progress-status" aria-live="polite">
          <p className="job-progress-title">{status}</p>
          <p className="job-progress-detail" dir="auto">{job.detail ?? ''}</p>
        </div>
        <span className="job-progress-figures">
          {reached && (
            <span className="job-progress-reached">
              {reached}
            </span>
          )}
          <span className="job-progress-percent" aria-hidden="true">
            {percent}
          </span>
        </span>
      </div>
      <ProgressBar pct={job.progress} indeterminate={indeterminate} label={status} />
      <div className="job-progress-foot">
        <span className="job-progress-engine">
          {isUploadEngine(job.engine) && <CloudUpload size={15} aria-hidden="true" />}
          {/* Each part keeps its own direction: a Latin engine name inside an Arabic line. */}
          <bdi>{engineInfo(job.engine)?.name ?? job.engine}</bdi>
          {' · '}
          <bdi>{languageDisplayName(job.language)}</bdi>
        </span>
        <button type="button" className="btn btn-small job-cancel" onClick={() => cancelFromView(job.id)}>
          <CircleStop size={14} aria-hidden="true" />
          {t('common.cancel')}
        </button>
      </div>
    </div>
  );
}
