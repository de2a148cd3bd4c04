import { Copy, Download, RotateCcw, Save } from 'lucide-react';
import { shortcutLabel } from '../../core/shortcuts';
import { useTranslate } from '../../core/use_translate';
import { copyJobText, openExport, saveJob } from './job_actions';

export function JobActions({ jobId, setupOpen, onToggleSetup }: { jobId: string; setupOpen: boolean; onToggleSetup(): void }) {
  const t = useTranslate();
  return (
    <div className="job-actions">
      <button type="button" className="btn job-retranscribe" aria-expanded={setupOpen} onClick={onToggleSetup}>
        <RotateCcw size={16} aria-hidden="true" />
        {t('job.retranscribe')}
      </button>
      <button type="button" className="btn" onClick={() => void copyJobText(jobId)}>
        <Copy size={16} aria-hidden="true" />
        {t('job.copy')}
      </button>
      <button type="button" className="btn" title={shortcutLabel('S')} onClick={() => void saveJob(jobId)}>
        <Save size={16} aria-hidden="true" />
        {t('job.save')}
      </button>
      <button
        type="button"
        className="btn btn-primary"
        title={shortcutLabel('E')}
        onClick={() => openExport(jobId)}
      >
        <Download size={16} aria-hidden="true" />
        {t('job.export')}
      </button>
    </div>
  );
}
