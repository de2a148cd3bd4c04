/**
 * The export itself, as the dialog's main button runs it: render the chosen format, then print it,
 * save it through the save dialog, or send it to a cloud destination. An export never changes the
 * job: it stays unsaved (dirty) and keeps its project file, also for the project format.
 */
import { translate } from '../../core/i18n';
import { settingOf, type Settings } from '../../core/settings';
import { showToast } from '../../core/toasts';
import { errorMessage } from '../../core/errors';
import { saveToDestination, type Destination } from '../cloud/destinations';
import { cloudFileName, fileNameOf } from '../cloud/names';
import { exportLabels, type ExportFormat, type ExportFormatId, type ExportOptions } from '../export/formats';
import { subtitleLayoutOf } from '../export/subtitle_settings';
import { renderExport } from '../export/render';
import { saveFile } from '../files';
import { printHtml } from '../print';
import { projectJson, type ProjectJob } from '../project';
import { hasSpeakers } from './export_choices';

export interface ExportRequest {
  job: ProjectJob;
  title: string;
  format: ExportFormat;
  destination: Destination;
  settings: Settings;
}

/** What happened, so that the dialog knows whether to close. */
export type ExportOutcome = 'printing' | 'saved' | 'cancelled' | 'failed';

export function exportOptions(job: ProjectJob, title: string, settings: Settings, format: ExportFormatId): ExportOptions {
  return {
    title,
    timestamps: settingOf(settings, 'exportTimestamps'),
    speakers: settingOf(settings, 'exportSpeakers') && hasSpeakers(job.transcript),
    paragraphs: settingOf(settings, 'exportParagraphs'),
    sourceName: job.name,
    labels: exportLabels(translate),
    subtitles: subtitleLayoutOf(settings, format),
  };
}

/** The file's contents: the project text for the project format, else the chosen writer's output. */
export async function render({ job, title, format, settings }: Omit<ExportRequest, 'destination'>): Promise<string | Uint8Array> {
  if (format.id === 'qmr') return projectJson(job);
  if (!job.transcript) throw new Error('no transcript');
  return renderExport(format.id, job.transcript, exportOptions(job, title, settings, format.id));
}

/**
 * Runs one export and tells the user how it went. `close` is called when the dialog should go:
 * before printing starts, or after a save. A cancelled save dialog and a failure keep it open.
 */
export async function exportTranscript(request: ExportRequest, close: () => void): Promise<ExportOutcome> {
  const { title, format, destination, settings } = request;
  try {
    const data = await render(request);
    if (format.id === 'pdf') {
      close();
      await printHtml(data as string);
      return 'printing';
    }
    if (destination.kind === 'local') {
      const written = await saveFile(title, translate(format.nameKey), format.ext, data, format.mime);
      if (written === null) return 'cancelled';
      showToast(translate('toast.exported', { file: fileNameOf(written) }));
    } else {
      const where = await saveToDestination(settings, destination, cloudFileName(title, format.ext), data, format.mime);
      showToast(translate('toast.savedCloud', { where }));
    }
    close();
    return 'saved';
  } catch (error) {
    showToast(translate('err.export', { msg: errorMessage(error) }), 'err');
    return 'failed';
  }
}
