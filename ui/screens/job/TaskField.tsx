import { useId } from 'react';
import { useTranslate } from '../../core/use_translate';
import { TASK_LABEL_KEYS, TASKS, type TranscriptionTask } from '../../transcription/job';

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
            {t(TASK_LABEL_KEYS[task])}
          </option>
        ))}
      </select>
    </div>
  );
}
