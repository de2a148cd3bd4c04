import { Play, TriangleAlert } from 'lucide-react';
import { useId } from 'react';
import { settingsStore } from '../../core/settings';
import { useStore } from '../../core/use_store';
import { useTranslate } from '../../core/use_translate';
import { openSettings } from '../../core/window_store';
import { canTranslate, checkEngineKey, engineInfo, isUploadEngine } from '../../transcription/engines';
import type { Job } from '../../transcription/job';
import { AudioLanguageField } from './AudioLanguageField';
import { EngineCards } from './EngineCards';
import { chooseAudioLanguage, chooseEngine, chooseTask, transcribeFromView } from './job_actions';
import { OnlineBanner } from './OnlineBanner';
import { TaskField } from './TaskField';

/** Engine, spoken language and task for the job, and the button that starts it. */
export function SetupCard({ job }: { job: Job }) {
  const t = useTranslate();
  const headingId = useId();
  const keyProblem = useStore(settingsStore, (state) => checkEngineKey(job.engine, state.s));
  const hasTranscript = job.transcript !== undefined;

  return (
    <div className="job-card job-setup">
      <h2 id={headingId} className="job-setup-heading">
        {t('job.engine')}
      </h2>
      <EngineCards value={job.engine} labelledBy={headingId} onChoose={(engine) => chooseEngine(job.id, engine)} />
      {isUploadEngine(job.engine) && <OnlineBanner engineName={engineInfo(job.engine)?.name ?? job.engine} />}
      <div className="job-setup-row">
        <div className="job-setup-fields">
          <AudioLanguageField value={job.language} onChoose={(language) => chooseAudioLanguage(job.id, language)} />
          {canTranslate(job.engine) && <TaskField value={job.task ?? 'transcribe'} onChoose={(task) => chooseTask(job.id, task)} />}
        </div>
        <div className="job-setup-go">
          {keyProblem && (
            <p className="job-key-problem">
              <TriangleAlert size={15} aria-hidden="true" />
              <span>{keyProblem}</span>{' '}
              <button type="button" className="job-link" onClick={() => openSettings('engines')}>
                {t('job.configure')}
              </button>
            </p>
          )}
          <button
            type="button"
            className="btn btn-primary job-go"
            disabled={keyProblem !== undefined}
            onClick={() => void transcribeFromView(job.id)}
          >
            <Play size={18} aria-hidden="true" />
            {hasTranscript ? t('job.retranscribeGo') : t('job.transcribe')}
          </button>
        </div>
      </div>
      {hasTranscript && <p className="job-hint">{t('job.retranscribeHint')}</p>}
    </div>
  );
}
