import { FolderDown, Play, Plus } from 'lucide-react';
import { BatchExportDialog } from '../../documents/export_dialog/BatchExportDialog';
import { useTranslate } from '../../core/use_translate';
import { useStore } from '../../core/use_store';
import { shortcutLabel } from '../../core/shortcuts';
import { jobStore } from '../../transcription/job_store';
import { addFiles } from './actions';
import { closeExportAll, exportableJobs, exportAllStore, openExportAll } from './export_all';
import { JobItem } from './JobItem';

function TranscribeAll() {
  const t = useTranslate();
  const startable = useStore(jobStore, (state) => state.jobs.filter((job) => job.status === 'ready' || job.status === 'error').length);
  if (startable < 2) return null;
  return (
    <button type="button" className="btn btn-primary transcribe-all" onClick={() => jobStore.getState().startAll()}>
      <Play size={16} aria-hidden="true" />
      {t('side.transcribeAll', { n: startable })}
    </button>
  );
}

function ExportAll() {
  const t = useTranslate();
  const exportable = useStore(jobStore, (state) => exportableJobs(state.jobs).length);
  const open = useStore(exportAllStore, (state) => state.jobIds);
  return (
    <>
      {exportable >= 2 && (
        <button type="button" className="btn export-all" onClick={openExportAll} title={shortcutLabel('⇧E')}>
          <FolderDown size={16} aria-hidden="true" />
          {t('side.exportAll', { n: exportable })}
        </button>
      )}
      {open && <BatchExportDialog jobIds={open} jobs={jobStore} onClose={closeExportAll} />}
    </>
  );
}

/** The job list: a head with the add button, one item per job, "Transcribe all" and "Export all". */
export function Sidebar() {
  const t = useTranslate();
  const jobs = useStore(jobStore, (state) => state.jobs);
  const selected = useStore(jobStore, (state) => state.selected);
  return (
    <aside className="sidebar" aria-labelledby="sidebar-title">
      <div className="sidebar-head">
        <h2 id="sidebar-title" className="sidebar-title">
          {t('side.files')}
        </h2>
        <button
          type="button"
          className="icon-button icon-button-small sidebar-add"
          title={t('app.addFiles')}
          aria-label={t('app.addFiles')}
          onClick={() => void addFiles()}
        >
          <Plus size={16} aria-hidden="true" />
        </button>
      </div>
      {jobs.length === 0 ? (
        <p className="sidebar-empty">{t('side.empty')}</p>
      ) : (
        <ul className="job-list" aria-labelledby="sidebar-title">
          {jobs.map((job) => (
            <JobItem key={job.id} job={job} selected={job.id === selected} />
          ))}
        </ul>
      )}
      <TranscribeAll />
      <ExportAll />
    </aside>
  );
}
