/**
 * The main window's user commands. Buttons, keys, drops and tests all go through these.
 */
import { translate } from '../../core/i18n';
import { isSubtitlePath, mediaFromBrowserFiles, mediaStem, pickMediaFiles, routeDroppedFiles, routeDroppedPaths } from '../../core/media_intake';
import { currentSettings } from '../../core/settings';
import type { MediaFile } from '../../core/media_types';
import { showToast } from '../../core/toasts';
import { openSubtitleFile } from '../../documents/subtitle_files/open_subtitles';
import { openTranscriptFiles, openTranscriptPath } from '../../documents/subtitle_files/open_transcripts';
import { jobStore } from '../../transcription/job_store';
import { errorMessage } from '../../core/errors';
import { confirmWithUser } from '../common/confirm';

function addMedia(files: MediaFile[]): void {
  jobStore.getState().addFiles(files);
}

function projectFailed(error: unknown): void {
  showToast(translate('err.openProject', { msg: errorMessage(error) }), 'err');
}

/** Lets the user choose audio and video files and adds them as jobs. */
export async function addFiles(): Promise<void> {
  try {
    addMedia(await pickMediaFiles(translate('dialog.allFiles'), translate('dialog.audioFiles')));
  } catch (error) {
    showToast(errorMessage(error), 'err');
  }
}

/** The engine an opened subtitle job gets, should the user transcribe its media afresh. */
const defaultEngine = () => currentSettings().engine;

/**
 * Lets the user choose project and subtitle files and adds them as jobs; one that cannot be opened
 * stops them all.
 */
export async function openTranscript(): Promise<void> {
  try {
    const labels = { all: translate('dialog.transcriptFiles'), projects: translate('dialog.projectFiles'), subtitles: translate('dialog.subtitleFiles') };
    jobStore.getState().addJobs(await openTranscriptFiles(labels, defaultEngine()));
  } catch (error) {
    projectFailed(error);
  }
}

/**
 * Adds local files by path, as dropped on the window or handed to the app: the media files in one
 * batch, then each project or subtitle file on its own, so that a broken one does not stop the others.
 */
export function openPaths(paths: readonly string[]): Promise<void> {
  return routeDroppedPaths(paths, {
    addMedia,
    async openProject(path) {
      jobStore.getState().addJobs([await openTranscriptPath(path, defaultEngine())]);
    },
    projectFailed: (_path, error) => projectFailed(error),
  });
}

/**
 * Files dropped on the page in a plain browser: all of them become jobs, except subtitle files,
 * which are opened with the media file of the same base name dropped with them, if any.
 */
export async function addDroppedFiles(files: Iterable<File>): Promise<void> {
  const all = [...files];
  const subtitles = all.filter((file) => isSubtitlePath(file.name));
  const stems = new Set(subtitles.map((file) => mediaStem(file.name)));
  const others = all.filter((file) => !isSubtitlePath(file.name));
  const withSubtitles = others.filter((file) => stems.has(mediaStem(file.name)));
  const alone = others.filter((file) => !stems.has(mediaStem(file.name)));
  await routeDroppedFiles(alone, addMedia);
  const beside = mediaFromBrowserFiles(withSubtitles);
  for (const file of subtitles) {
    try {
      jobStore.getState().addJobs([await openSubtitleFile(file, beside, defaultEngine())]);
    } catch (error) {
      projectFailed(error);
    }
  }
}

/**
 * Removes a job from the list. A transcript with unsaved changes is removed only when the user
 * agrees; resolves to whether the job went.
 */
export async function removeJob(id: string): Promise<boolean> {
  const job = jobStore.getState().jobs.find((candidate) => candidate.id === id);
  if (!job) return false;
  if (job.dirty && job.transcript && !(await confirmWithUser(translate('side.confirmRemove', { name: job.name })))) {
    return false;
  }
  jobStore.getState().remove(id);
  return true;
}
