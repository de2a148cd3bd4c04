import { Download, LoaderCircle, Printer, UploadCloud, TriangleAlert } from 'lucide-react';
import { useCallback, useId, useState } from 'react';
import { settingOf, settingsStore } from '../../core/settings';
import { useStore } from '../../core/use_store';
import { useTranslate } from '../../core/use_translate';
import { openSettings } from '../../core/window_store';
import { Dialog } from '../../core/widgets/Dialog';
import { findJob, type DocumentJobs } from '../document_jobs';
import type { ExportFormatId } from '../export/formats';
import { stripExtension } from '../names';
import { DestinationPicker } from './DestinationPicker';
import { useDestinations } from './use_destinations';
import { exportTranscript } from './export_actions';
import { canExport, chosenDestination, chosenFormat, destinationHints, hasSpeakers, mainButtonLabel } from './export_choices';
import { ExportOptionBoxes } from './ExportOptionBoxes';
import { FormatPicker } from './FormatPicker';
import { SubtitleRuleFields } from './SubtitleRuleFields';
import './ExportDialog.css';

const chooseFormat = (id: ExportFormatId) => settingsStore.getState().set({ exportFormat: id });
const chooseDestination = (id: string) => settingsStore.getState().set({ exportDest: id });

/** Export of one job's transcript: title, format, options and where the file goes. */
export function ExportDialog({ jobId, jobs, onClose }: { jobId: string; jobs: DocumentJobs; onClose: () => void }) {
  const t = useTranslate();
  const titleId = useId();
  const job = useStore(jobs, (state) => findJob(state, jobId));
  const format = chosenFormat(useStore(settingsStore, (state) => settingOf(state.s, 'exportFormat')));
  const destinationId = useStore(settingsStore, (state) => settingOf(state.s, 'exportDest'));
  const folderSetting = useStore(settingsStore, (state) => settingOf(state.s, 'cloudFolderName'));
  const [title, setTitle] = useState(() => stripExtension(job?.name ?? ''));
  const [busy, setBusy] = useState(false);
  const destinations = useDestinations();

  const destination = chosenDestination(destinations, destinationId);
  const speakers = hasSpeakers(job?.transcript);
  const enabled = job !== undefined && canExport(format, destination, busy);

  const manageClouds = useCallback(() => {
    onClose();
    openSettings('cloud');
  }, [onClose]);

  const runExport = async () => {
    if (!job || !destination) return;
    setBusy(true);
    try {
      await exportTranscript({ job, title, format, destination, settings: settingsStore.getState().s }, onClose);
    } finally {
      setBusy(false);
    }
  };

  const MainIcon = busy ? LoaderCircle : format.id === 'pdf' ? Printer : destination?.kind === 'local' ? Download : UploadCloud;
  const footer = (
    <>
      <button type="button" className="btn" onClick={onClose}>
        {t('common.cancel')}
      </button>
      <button type="button" className="btn btn-primary export-main" disabled={!enabled} onClick={() => void runExport()}>
        <MainIcon size={16} className={busy ? 'spin' : undefined} aria-hidden="true" />
        {mainButtonLabel(t, format, destination)}
      </button>
    </>
  );

  return (
    <Dialog title={t('export.title')} onClose={onClose} footer={footer} wide className="export-dialog">
      <label className="export-field" htmlFor={titleId}>
        {t('export.docTitle')}
      </label>
      <input id={titleId} className="export-title-input" type="text" dir="auto" value={title} onChange={(event) => setTitle(event.target.value)} />

      <FormatPicker chosen={format.id} onChoose={chooseFormat} label={t('export.format')} />
      {format.id !== 'qmr' && <ExportOptionBoxes format={format} speakers={speakers} />}
      {(format.id === 'srt' || format.id === 'vtt') && <SubtitleRuleFields format={format.id} />}

      <div className="export-where">
        <h3 className="export-where-title">{t('export.where')}</h3>
        <button type="button" className="link-button" onClick={manageClouds}>
          {t('export.manageClouds')}
        </button>
      </div>
      <DestinationPicker list={destinations} chosen={destination} onChoose={chooseDestination} label={t('export.where')} />
      {destinationHints(t, destinations, format, destination, folderSetting).map((hint) => (
        <p key={hint.text} className={hint.warning ? 'export-hint warning' : 'export-hint'}>
          {hint.warning && <TriangleAlert size={16} aria-hidden="true" />}
          {hint.text}
        </p>
      ))}
    </Dialog>
  );
}
