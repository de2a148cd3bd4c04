/**
 * What the user does to one job from its view: start it, save it, export it, copy its text, choose
 * its engine, spoken language and task. Buttons, keys and tests all call these.
 */
import { translate } from '../../core/i18n';
import { settingsStore } from '../../core/settings';
import { showToast } from '../../core/toasts';
import { saveProject } from '../../documents/project';
import { plainText } from '../../documents/transcript';
import { checkEngineKey } from '../../transcription/engines';
import { isBusy, type Job, type TranscriptionTask } from '../../transcription/job';
import { jobStore } from '../../transcription/job_store';
import { jobViewStore, requestRunFocus } from './job_view_store';

function findJob(jobId: string): Job | undefined {
  return jobStore.getState().jobs.find((job) => job.id === jobId);
}

/** The text of a failure: an error's message (a DOMException's too), or a host's plain message. */
function messageOf(error: unknown): string {
  const message = (error as { message?: unknown } | null)?.message;
  return typeof message === 'string' ? message : String(error);
}

/**
 * Saves the job's transcript as a project file: over the file it came from or was saved to when
 * there is one on the desktop, else (and always with `as`) wherever the user chooses.
 */
export async function saveJob(jobId: string, options: { as?: boolean } = {}): Promise<void> {
  const job = findJob(jobId);
  if (!job?.transcript) return;
  let written: string | null;
  try {
    written = await saveProject(job, translate('dialog.projectFiles'), options.as === true);
  } catch (error) {
    showToast(translate('err.save', { msg: messageOf(error) }), 'err');
    return;
  }
  if (written === null) return;
  const now = findJob(jobId);
  const patch: Partial<Job> = {};
  // A download gives back only a file name: there is no file to write over next time.
  if (/[\\/]/.test(written)) patch.projectPath = written;
  // Edits made while the save dialog was open are not in the file, so they stay unsaved.
  if (now?.transcript === job.transcript) patch.dirty = false;
  jobStore.getState().update(jobId, patch);
  showToast(translate('toast.saved'));
}

/** Opens the export dialog over the job's view; a job without transcript has nothing to export. */
export function openExport(jobId: string): void {
  if (findJob(jobId)?.transcript) jobViewStore.setState({ exportJobId: jobId });
}

export function closeExport(jobId: string): void {
  if (jobViewStore.getState().exportJobId === jobId) jobViewStore.setState({ exportJobId: null });
}

/**
 * Starts the job as the Transcribe button does: not while it runs, and not while its engine lacks a
 * key or an address. The consent question may come first.
 */
export async function transcribeJob(jobId: string): Promise<void> {
  const job = findJob(jobId);
  if (!job || isBusy(job.status) || checkEngineKey(job.engine) !== undefined) return;
  await jobStore.getState().start(jobId);
}

/** The Transcribe button: starts the job, and the focus goes on to the Cancel button that replaces it. */
export async function transcribeFromView(jobId: string): Promise<void> {
  await transcribeJob(jobId);
  const job = findJob(jobId);
  if (job && isBusy(job.status)) requestRunFocus(jobId, 'cancel');
}

/** The progress card's Cancel button: once the run has stopped, the focus goes to the button that starts it again. */
export function cancelFromView(jobId: string): void {
  jobStore.getState().cancel(jobId);
  requestRunFocus(jobId, 'transcribe');
}

/** Chooses the job's engine and makes it the default for new files. */
export function chooseEngine(jobId: string, engine: string): void {
  jobStore.getState().update(jobId, { engine });
  settingsStore.getState().set({ engine });
}

/** Chooses the language spoken in the job's audio and makes it the default for new files. */
export function chooseAudioLanguage(jobId: string, language: string): void {
  jobStore.getState().update(jobId, { language });
  settingsStore.getState().set({ audioLang: language });
}

/** Chooses whether the job's engine transcribes or translates into English, and makes it the default. */
export function chooseTask(jobId: string, task: TranscriptionTask): void {
  jobStore.getState().update(jobId, { task });
  settingsStore.getState().set({ task });
}

/** Puts the transcript's plain text on the clipboard. */
export async function copyJobText(jobId: string): Promise<void> {
  const transcript = findJob(jobId)?.transcript;
  if (!transcript) return;
  try {
    await writeClipboardText(plainText(transcript.segments));
    showToast(translate('toast.copied'));
  } catch (error) {
    showToast(messageOf(error), 'err');
  }
}

async function writeClipboardText(text: string): Promise<void> {
  // `clipboard` is missing outside secure contexts, whatever the type says.
  const clipboard = globalThis.navigator?.clipboard as Clipboard | undefined;
  if (clipboard) return clipboard.writeText(text);
  // Pages served over plain HTTP from another machine have no clipboard API; the older command
  // still copies there while the user's click is being handled.
  const area = document.createElement('textarea');
  area.value = text;
  area.setAttribute('readonly', '');
  area.style.position = 'fixed';
  area.style.opacity = '0';
  document.body.append(area);
  area.select();
  const copied = document.execCommand('copy');
  area.remove();
  if (!copied) throw new Error(translate('err.clipboard'));
}
