/**
 * "Export all": every transcribed job to one place in one format, one file per job named after the
 * job, never over an existing file. A job that fails is noted with its reason and the others go
 * on. Like a single export, it leaves every job as it was (unsaved stays unsaved).
 */
import { isDesktop } from '../../core/host_bridge';
import { translate } from '../../core/i18n';
import type { Settings } from '../../core/settings';
import { errorMessage } from '../../core/errors';
import { saveIntoFolder, saveToDestination, type Destination } from '../cloud/destinations';
import { cloudFileName } from '../cloud/names';
import { EXPORT_FORMATS, type ExportFormat } from '../export/formats';
import { saveFile } from '../files';
import { stripExtension } from '../names';
import type { ProjectJob } from '../project';
import { render } from './export_actions';

/** A PDF goes through the print dialog, one document at a time: it has no place in a batch. */
export const BATCH_FORMATS: readonly ExportFormat[] = EXPORT_FORMATS.filter((format) => format.id !== 'pdf');

/** The format stored in `exportFormat` when a batch can write it, else the first (Word). */
export function batchFormat(formatId: string): ExportFormat {
  return BATCH_FORMATS.find((format) => format.id === formatId) ?? BATCH_FORMATS[0];
}

export interface BatchRequest {
  jobs: readonly ProjectJob[];
  format: ExportFormat;
  destination: Destination;
  settings: Settings;
  /** This computer on the desktop: the folder the user chose for the whole batch. */
  folder?: string;
}

export interface BatchFailure {
  name: string;
  reason: string;
}

export interface BatchOutcome {
  saved: number;
  failures: BatchFailure[];
}

async function exportOne(request: BatchRequest, job: ProjectJob): Promise<void> {
  const { format, destination, settings, folder } = request;
  const title = stripExtension(job.name);
  const data = await render({ job, title, format, settings });
  if (destination.kind !== 'local') {
    await saveToDestination(settings, destination, cloudFileName(title, format.ext), data, format.mime);
  } else if (isDesktop()) {
    if (folder === undefined) throw new Error('no folder chosen');
    await saveIntoFolder(folder, cloudFileName(title, format.ext), data);
  } else {
    // A plain browser downloads each file; its own download folder settles clashing names.
    await saveFile(title, translate(format.nameKey), format.ext, data, format.mime);
  }
}

/** Exports the jobs one after the other, telling `progress` how many are done after each. */
export async function exportBatch(request: BatchRequest, progress: (done: number, total: number) => void): Promise<BatchOutcome> {
  const failures: BatchFailure[] = [];
  let saved = 0;
  const total = request.jobs.length;
  progress(0, total);
  for (const [index, job] of request.jobs.entries()) {
    try {
      await exportOne(request, job);
      saved++;
    } catch (error) {
      failures.push({ name: job.name, reason: errorMessage(error) });
    }
    progress(index + 1, total);
  }
  return { saved, failures };
}
