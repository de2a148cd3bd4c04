import { useId } from 'react';
import { useTranslate } from '../../core/use_translate';
import { TASKS, type TranscriptionTask } from '../../transcription/job';

const LABEL_KEYS: Record<TranscriptionTask, string> = {
  transcribe: 'job.taskTranscribe',
  translate: 'job.taskTranslate',
};

/** Whether the engine writes the speech down as spoken or in English; shown for engines that can translate. */
export function TaskField({ value, onChoose }: { value: TranscriptionTask; onChoose(task: TranscriptionTask): void }) {
  const t = useTranslate();
  const id = useId();
  return (
    <div className="job-field">
      <label htmlFor={id}>{t('job.task')}</label>
      <select id={id} value={value} onChange={(event) => onChoose(event.target.value as TranscriptionTask)}>
        {TASKS.map((task) => (
          <option key={task} value={task}>
            {t(LABEL_KEYS[task])}
          </option>
        ))}
      </select>
    </div>
  );
}
