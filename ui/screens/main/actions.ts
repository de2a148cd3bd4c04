/**
 * The main window's user commands. Buttons, keys, drops and tests all go through these.
 */
import { translate } from '../../core/i18n';
import { invokeCommand } from '../../core/host_bridge';
import { pickMediaFiles, routeDroppedFiles, routeDroppedPaths } from '../../core/media_intake';
import type { MediaFile } from '../../core/media_types';
import { showToast } from '../../core/toasts';
import { openProjects, parseProject } from '../../documents/project';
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

/** Lets the user choose project files and adds them as jobs; one that cannot be opened stops them all. */
export async function openTranscript(): Promise<void> {
  try {
    jobStore.getState().addJobs(await openProjects(translate('dialog.projectFiles')));
  } catch (error) {
    projectFailed(error);
  }
}

/**
 * Adds local files by path, as dropped on the window or handed to the app: the media files in one
 * batch, then each project on its own, so that a broken project does not stop the others.
 */
export function openPaths(paths: readonly string[]): Promise<void> {
  return routeDroppedPaths(paths, {
    addMedia,
    async openProject(path) {
      const text = await invokeCommand<string>('read_text_file', { path });
      jobStore.getState().addJobs([parseProject(text, path)]);
    },
    projectFailed: (_path, error) => projectFailed(error),
  });
}

/** Files dropped on the page in a plain browser: all of them become jobs. */
export function addDroppedFiles(files: Iterable<File>): Promise<void> {
  return routeDroppedFiles(files, addMedia);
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
