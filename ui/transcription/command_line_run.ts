/**
 * `quillmere transcribe`: the host hands over the files and choices of the command line, the page
 * transcribes the files with the app's engines (online ones several at once), writes each with the
 * export writers, reports progress and a summary on stderr and ends the process with the run's exit status.
 */
import { invokeCommand } from '../core/host_bridge';
import { translate } from '../core/i18n';
import { mediaFromPaths } from '../core/media_intake';
import { currentSettings, keepSettingsInMemory, needsConsent, settingOf, settingsStore, type Settings } from '../core/settings';
import type { Store } from '../core/store';
import { exportLabels, projectJson, renderExport, stripExtension, subtitleLayoutOf, type ExportFormatId, type Transcript } from '../documents';
import { writeFileAt } from '../documents/files';
import { progressReporter } from './command_line_progress';
import { canTranslate, checkEngineKey, isUploadEngine, TRANSLATING_ENGINES } from './engines';
import { AUDIO_LANGUAGES, jobFromMedia, TASKS, type Job } from './job';
import { createJobStore, type JobState } from './job_store';
import { errorMessage } from '../core/errors';
import { runToEnd, type FinishedRun } from './run_to_end';
import { transcribeJob } from './transcribe_job';

export type CommandLineFormat = Exclude<ExportFormatId, 'pdf'>;

export type CommandLineOutput =
  | { kind: 'beside' }
  | { kind: 'stdout' }
  | { kind: 'folder'; path: string }
  | { kind: 'file'; path: string };

/** What the host read from the command line; files and paths are absolute. */
export interface CommandLineRequest {
  files: string[];
  format: CommandLineFormat;
  engine?: string;
  language?: string;
  /** "transcribe" or "translate"; unset: the app's default task. */
  task?: string;
  model?: string;
  timestamps?: boolean;
  speakers?: boolean;
  acceptUpload: boolean;
  output: CommandLineOutput;
  /** Keys and the server address given in the environment. */
  settings: Partial<Settings>;
  /** stderr is a terminal: progress is one line drawn in place. */
  terminal: boolean;
  /** Files at once with online engines, and pieces of one file at once for the own server. */
  jobs?: number;
  parallelRequests?: number;
}

export const EXIT_OK = 0;
export const EXIT_FAILED = 1;
export const EXIT_USAGE = 2;

export interface CommandLineDeps {
  store: Store<JobState>;
  write(stream: 'stdout' | 'stderr', text: string): Promise<void>;
  writeFile(path: string, data: string | Uint8Array): Promise<void>;
  now(): number;
}

function isRequest(value: unknown): value is CommandLineRequest {
  const request = value as CommandLineRequest | null;
  return (
    typeof request === 'object' &&
    request !== null &&
    Array.isArray(request.files) &&
    request.files.every((file) => typeof file === 'string') &&
    typeof request.format === 'string' &&
    typeof request.output?.kind === 'string'
  );
}

const EXTENSIONS: Record<CommandLineFormat, string> = {
  docx: 'docx', txt: 'txt', odt: 'odt', rtf: 'rtf', md: 'md', html: 'html',
  srt: 'srt', vtt: 'vtt', csv: 'csv', json: 'json', qmr: 'qmr',
};

function folderOf(path: string): string {
  const slash = path.lastIndexOf('/');
  return slash <= 0 ? '/' : path.slice(0, slash);
}

function joinPath(folder: string, name: string): string {
  return folder.endsWith('/') ? `${folder}${name}` : `${folder}/${name}`;
}

/** Where one input's export goes; a name that this run wrote already gets a number. */
export function outputPath(request: CommandLineRequest, input: string, taken: ReadonlySet<string>): string | null {
  const { output } = request;
  if (output.kind === 'stdout') return null;
  if (output.kind === 'file') return output.path;
  const stem = stripExtension(input.slice(input.lastIndexOf('/') + 1));
  const folder = output.kind === 'folder' ? output.path : folderOf(input);
  const extension = EXTENSIONS[request.format];
  let path = joinPath(folder, `${stem}.${extension}`);
  for (let number = 2; taken.has(path); number += 1) path = joinPath(folder, `${stem} (${number}).${extension}`);
  return path;
}

/** The export of one finished job, as the export dialog would write it with these choices. */
export async function renderForCommandLine(request: CommandLineRequest, job: Job, transcript: Transcript): Promise<string | Uint8Array> {
  if (request.format === 'qmr') return `${projectJson({ ...job, transcript })}\n`;
  const settings = currentSettings();
  const hasSpeakers = transcript.segments.some((segment) => segment.speaker);
  return renderExport(request.format, transcript, {
    title: stripExtension(job.name),
    timestamps: request.timestamps ?? settingOf(settings, 'exportTimestamps'),
    speakers: (request.speakers ?? settingOf(settings, 'exportSpeakers')) && hasSpeakers,
    paragraphs: settingOf(settings, 'exportParagraphs'),
    sourceName: job.name,
    labels: exportLabels(translate),
    subtitles: subtitleLayoutOf(settings, request.format),
  });
}

/** The settings of this run: the app's, with the command line's and the environment's choices over them. */
function applyChoices(request: CommandLineRequest, now: Date): Settings {
  keepSettingsInMemory();
  const s: Settings = { ...currentSettings(), ...request.settings };
  if (request.engine) s.engine = request.engine;
  if (request.language) s.audioLang = request.language;
  if (request.task) s.task = request.task;
  if (request.model) s.whisperModel = request.model;
  if (request.acceptUpload) s.consent = { ...settingOf(s, 'consent'), [s.engine]: now.toISOString() };
  if (request.jobs !== undefined) s.onlineJobs = request.jobs;
  if (request.parallelRequests !== undefined) s.serverRequests = request.parallelRequests;
  settingsStore.setState({ s });
  return s;
}

/** Why nothing can run, with the exit status to end with, or null when the run may start. */
function refusal(request: CommandLineRequest, settings: Settings): { message: string; code: number } | null {
  if (!AUDIO_LANGUAGES.includes(settings.audioLang)) {
    return { message: `unknown language ${settings.audioLang} (one of: ${AUDIO_LANGUAGES.join(', ')})`, code: EXIT_USAGE };
  }
  const engine = settings.engine;
  if (request.task !== undefined && !(TASKS as readonly string[]).includes(request.task)) {
    return { message: `unknown task ${request.task} (one of: ${TASKS.join(', ')})`, code: EXIT_USAGE };
  }
  // A translation asked for here must be made; the app's default task only applies where it can be.
  if (request.task === 'translate' && !canTranslate(engine)) {
    return { message: `${engine} cannot translate (translating engines: ${TRANSLATING_ENGINES.join(', ')})`, code: EXIT_USAGE };
  }
  const keyProblem = checkEngineKey(engine, settings);
  if (keyProblem) return { message: `${engine}: ${keyProblem}`, code: EXIT_FAILED };
  if (isUploadEngine(engine) && needsConsent(engine)) {
    return {
      message:
        `${engine} uploads the audio to an online service, and its upload warning has not been accepted in the app. ` +
        'Accept it once in the app, or pass --accept-upload.',
      code: EXIT_FAILED,
    };
  }
  return null;
}

/** "4 min 12 s", "1 h 02 min", "9.5 s": a wall time as a person reads it. */
export function wallTimeText(seconds: number): string {
  if (seconds < 60) return `${seconds.toFixed(1)} s`;
  const whole = Math.round(seconds);
  if (whole < 3600) return `${Math.floor(whole / 60)} min ${String(whole % 60).padStart(2, '0')} s`;
  return `${Math.floor(whole / 3600)} h ${String(Math.floor((whole % 3600) / 60)).padStart(2, '0')} min`;
}

/** The run's last line: how many files, how much audio, how long it took and how many failed. */
export function summaryLine(files: number, audioSeconds: number, wallSeconds: number, failures: number): string {
  const hours = (audioSeconds / 3600).toFixed(2);
  return `quillmere: ${files} ${files === 1 ? 'file' : 'files'}, ${hours} h of audio, ${wallTimeText(wallSeconds)}, ${failures} failed\n`;
}

interface Entry {
  input: string;
  name: string;
  /** The job's run, or why the file could not become a job. */
  outcome: Promise<FinishedRun> | Error;
  clearProgress(): void;
}

/**
 * Runs the request to its end and resolves to the exit status; never throws. Every file is queued
 * at once and the runner takes them up to the run's limits; the exports are written in the order
 * of the files, each as soon as its own and every earlier file's run has ended.
 */
export async function runCommandLine(request: CommandLineRequest, deps: CommandLineDeps): Promise<number> {
  const fail = (message: string) => deps.write('stderr', `quillmere: ${message}\n`);
  const startedAt = deps.now();
  const settings = applyChoices(request, new Date(startedAt));
  const refused = refusal(request, settings);
  if (refused) {
    await fail(refused.message);
    return refused.code;
  }

  const entries: Entry[] = [];
  for (const input of request.files) {
    const name = input.slice(input.lastIndexOf('/') + 1);
    const progress = progressReporter(name, request.terminal, (text) => void deps.write('stderr', text));
    try {
      const [media] = await mediaFromPaths([input]);
      const job: Job = { ...jobFromMedia(media, settings), engine: settings.engine };
      deps.store.getState().addJobs([job]);
      const outcome = runToEnd(deps.store, job.id, deps.now, (seen) => progress.update(seen));
      entries.push({ input, name, outcome, clearProgress: () => progress.clear() });
    } catch (error) {
      entries.push({ input, name, outcome: new Error(errorMessage(error)), clearProgress: () => progress.clear() });
    }
  }

  let failures = 0;
  let audioSeconds = 0;
  const written = new Set<string>();
  for (const { input, name, outcome, clearProgress } of entries) {
    try {
      if (outcome instanceof Error) throw outcome;
      const { job: finished } = await outcome;
      clearProgress();
      if (finished?.status !== 'done' || !finished.transcript) {
        throw new Error(finished?.error ?? `the job ended as "${finished?.status ?? 'removed'}"`);
      }
      audioSeconds += finished.transcript.duration;
      const data = await renderForCommandLine(request, finished, finished.transcript);
      const path = outputPath(request, input, written);
      if (path === input) throw new Error('the output would replace the input file');
      if (path === null) {
        await deps.write('stdout', typeof data === 'string' ? data : new TextDecoder().decode(data));
      } else {
        await deps.writeFile(path, data);
        written.add(path);
        await deps.write('stderr', `${name}: written to ${path}\n`);
      }
    } catch (error) {
      clearProgress();
      await fail(`${name}: ${errorMessage(error)}`);
      failures++;
    }
  }
  await deps.write('stderr', summaryLine(request.files.length, audioSeconds, (deps.now() - startedAt) / 1000, failures));
  return failures > 0 ? EXIT_FAILED : EXIT_OK;
}

/** The job list of a command-line run: never asks anything, never notifies. */
function commandLineStore(): Store<JobState> {
  return createJobStore({
    settings: currentSettings,
    needsConsent,
    requestConsent: async () => 'cancel',
    transcribe: (job, progress, token, live) => transcribeJob(job, progress, token, live),
    notifyDone: () => undefined,
  });
}

/**
 * Starts the command-line run the host asked for (what `cli_request` answered); it ends the process
 * with the run's exit status. True when it was a valid request.
 */
export function startCommandLine(request: unknown): boolean {
  if (!isRequest(request)) return false;
  const write = (stream: 'stdout' | 'stderr', text: string) =>
    invokeCommand('cli_write', { stream, text }).then(() => undefined, (error) => console.error('cli_write', error));
  void runCommandLine(request, { store: commandLineStore(), write, writeFile: writeFileAt, now: Date.now }).then((code) =>
    invokeCommand('cli_exit', { code }).catch((error) => console.error('cli_exit', error)),
  );
  return true;
}
