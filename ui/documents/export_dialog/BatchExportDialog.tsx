import { Download, LoaderCircle, UploadCloud } from 'lucide-react';
import { useCallback, useState } from 'react';
import { isDesktop, openFileDialog } from '../../core/host_bridge';
import { settingOf, settingsStore } from '../../core/settings';
import { showToast } from '../../core/toasts';
import { useStore } from '../../core/use_store';
import { useTranslate } from '../../core/use_translate';
import { openSettings } from '../../core/window_store';
import { Dialog } from '../../core/widgets/Dialog';
import type { DocumentJob, DocumentJobs } from '../document_jobs';
import type { ExportFormatId } from '../export/formats';
import { dialogPaths } from '../files';
import { translate } from '../../core/i18n';
import { BATCH_FORMATS, batchFormat, exportBatch, type BatchFailure } from './batch_export';
import { DestinationPicker } from './DestinationPicker';
import { useDestinations } from './use_destinations';
import { chosenDestination, destinationHints, hasSpeakers } from './export_choices';
import { ExportOptionBoxes } from './ExportOptionBoxes';
import { FormatPicker } from './FormatPicker';
import { SubtitleRuleFields } from './SubtitleRuleFields';
import './ExportDialog.css';

const chooseFormat = (id: ExportFormatId) => settingsStore.getState().set({ exportFormat: id });
const chooseDestination = (id: string) => settingsStore.getState().set({ exportDest: id });

/** Asks for the folder of a batch on this computer; null when the user cancels. */
async function pickFolder(): Promise<string | null> {
  const [path] = dialogPaths(await openFileDialog({ directory: true, multiple: false, title: translate('dialog.exportFolder') }));
  return path ?? null;
}

interface Props {
  /** The jobs to export, as they were when the dialog opened. */
  jobIds: readonly string[];
  jobs: DocumentJobs;
  onClose: () => void;
}

/**
 * "Export all": the export dialog's format, options and destination for several jobs at once, a
 * progress line while it runs, and at the end the list of jobs that could not be exported.
 */
export function BatchExportDialog({ jobIds, jobs, onClose }: Props) {
  const t = useTranslate();
  const chosenJobs = useStore(jobs, (state) => state.jobs).filter((job) => jobIds.includes(job.id) && job.transcript);
  const format = batchFormat(useStore(settingsStore, (state) => settingOf(state.s, 'exportFormat')));
  const destinationId = useStore(settingsStore, (state) => settingOf(state.s, 'exportDest'));
  const folderSetting = useStore(settingsStore, (state) => settingOf(state.s, 'cloudFolderName'));
  const destinations = useDestinations();
  const [done, setDone] = useState<number | null>(null);
  const [failures, setFailures] = useState<BatchFailure[] | null>(null);

  const destination = chosenDestination(destinations, destinationId);
  const busy = done !== null;
  const speakers = chosenJobs.some((job: DocumentJob) => hasSpeakers(job.transcript));
  const local = destination?.kind === 'local';

  const manageClouds = useCallback(() => {
    onClose();
    openSettings('cloud');
  }, [onClose]);

  const run = async () => {
    if (!destination || chosenJobs.length === 0) return;
    let folder: string | undefined;
    if (local && isDesktop()) {
      const picked = await pickFolder();
      if (picked === null) return;
      folder = picked;
    }
    setDone(0);
    const outcome = await exportBatch(
      { jobs: chosenJobs, format, destination, settings: settingsStore.getState().s, folder },
      (count) => setDone(count),
    );
    setDone(null);
    if (outcome.saved > 0) showToast(t('toast.exportedAll', { n: outcome.saved }));
    if (outcome.failures.length > 0) setFailures(outcome.failures);
    else onClose();
  };

  if (failures) {
    const footer = (
      <button type="button" className="btn btn-primary" onClick={onClose}>
        {t('common.close')}
      </button>
    );
    return (
      <Dialog title={t('export.all.failed')} onClose={onClose} footer={footer} className="export-dialog">
        <p>{t('export.all.failedText', { n: failures.length, total: chosenJobs.length })}</p>
        <ul className="export-failures">
          {failures.map((failure, index) => (
            <li key={index}>
              <b>
                <bdi>{failure.name}</bdi>
              </b>
              : <bdi>{failure.reason}</bdi>
            </li>
          ))}
        </ul>
      </Dialog>
    );
  }

  const MainIcon = busy ? LoaderCircle : local ? Download : UploadCloud;
  const footer = (
    <>
      <span className="export-progress" role="status" aria-live="polite">
        {busy ? t('export.all.progress', { done, total: chosenJobs.length }) : ''}
      </span>
      <button type="button" className="btn" onClick={onClose} disabled={busy}>
        {t('common.cancel')}
      </button>
      <button
        type="button"
        className="btn btn-primary export-main"
        disabled={busy || !destination || chosenJobs.length === 0}
        onClick={() => void run()}
      >
        <MainIcon size={16} className={busy ? 'spin' : undefined} aria-hidden="true" />
        {t('export.all.save', { n: chosenJobs.length, ext: format.ext.toUpperCase() })}
      </button>
    </>
  );

  return (
    <Dialog title={t('export.all.title', { n: chosenJobs.length })} onClose={busy ? undefined : onClose} footer={footer} wide className="export-dialog">
      <FormatPicker chosen={format.id} onChoose={chooseFormat} label={t('export.format')} formats={BATCH_FORMATS} />
      {format.id !== 'qmr' && <ExportOptionBoxes format={format} speakers={speakers} />}
      {(format.id === 'srt' || format.id === 'vtt') && <SubtitleRuleFields format={format.id} />}

      <div className="export-where">
        <h3 className="export-where-title">{t('export.where')}</h3>
        <button type="button" className="link-button" onClick={manageClouds} disabled={busy}>
          {t('export.manageClouds')}
        </button>
      </div>
      <DestinationPicker list={destinations} chosen={destination} onChoose={chooseDestination} label={t('export.where')} />
      <p className="export-hint">{t('export.all.hint')}</p>
      {local && isDesktop() && <p className="export-hint">{t('export.all.folderHint')}</p>}
      {destinationHints(t, destinations, format, destination, folderSetting).map((hint) => (
        <p key={hint.text} className="export-hint">
          {hint.text}
        </p>
      ))}
    </Dialog>
  );
}
