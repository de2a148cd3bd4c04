/**
 * `quillmere transcribe`: the host hands over the files and choices of the command line, the page
 * transcribes the files one after the other with the app's engines, writes each with the export
 * writers, reports progress on stderr and ends the process with the run's exit status.
 */
import { invokeCommand } from '../core/host_bridge';
import { translate } from '../core/i18n';
import { mediaFromPaths } from '../core/media_intake';
import { currentSettings, keepSettingsInMemory, needsConsent, settingOf, settingsStore, type Settings } from '../core/settings';
import type { Store } from '../core/store';
import { exportLabels, projectJson, renderExport, stripExtension, subtitleLayoutOf, type ExportFormatId, type Transcript } from '../documents';
import { writeFileAt } from '../documents/files';
import { progressReporter } from './command_line_progress';
import { checkEngineKey, isUploadEngine } from './engines';
import { AUDIO_LANGUAGES, jobFromMedia, type Job } from './job';
import { createJobStore, type JobState } from './job_store';
import { errorMessage } from '../core/errors';
import { runToEnd } from './run_to_end';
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
  model?: string;
  timestamps?: boolean;
  speakers?: boolean;
  acceptUpload: boolean;
  output: CommandLineOutput;
  /** Keys and the server address given in the environment. */
  settings: Partial<Settings>;
  /** stderr is a terminal: progress is one line drawn in place. */
  terminal: boolean;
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
  if (request.model) s.whisperModel = request.model;
  if (request.acceptUpload) s.consent = { ...settingOf(s, 'consent'), [s.engine]: now.toISOString() };
  settingsStore.setState({ s });
  return s;
}

/** Why nothing can run, with the exit status to end with, or null when the run may start. */
function refusal(settings: Settings): { message: string; code: number } | null {
  if (!AUDIO_LANGUAGES.includes(settings.audioLang)) {
    return { message: `unknown language ${settings.audioLang} (one of: ${AUDIO_LANGUAGES.join(', ')})`, code: EXIT_USAGE };
  }
  const engine = settings.engine;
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

/** Runs the request to its end and resolves to the exit status; never throws. */
export async function runCommandLine(request: CommandLineRequest, deps: CommandLineDeps): Promise<number> {
  const fail = (message: string) => deps.write('stderr', `quillmere: ${message}\n`);
  const settings = applyChoices(request, new Date(deps.now()));
  const refused = refusal(settings);
  if (refused) {
    await fail(refused.message);
    return refused.code;
  }

  let code = EXIT_OK;
  const written = new Set<string>();
  for (const input of request.files) {
    const name = input.slice(input.lastIndexOf('/') + 1);
    const progress = progressReporter(name, request.terminal, (text) => void deps.write('stderr', text));
    try {
      const [media] = await mediaFromPaths([input]);
      const job: Job = { ...jobFromMedia(media, settings), engine: settings.engine };
      deps.store.getState().addJobs([job]);
      const { job: finished } = await runToEnd(deps.store, job.id, deps.now, (seen) => progress.update(seen));
      progress.clear();
      if (finished?.status !== 'done' || !finished.transcript) {
        throw new Error(finished?.error ?? `the job ended as "${finished?.status ?? 'removed'}"`);
      }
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
      progress.clear();
      await fail(`${name}: ${errorMessage(error)}`);
      code = EXIT_FAILED;
    }
  }
  return code;
}

/** The job list of a command-line run: never asks anything, never notifies. */
function commandLineStore(): Store<JobState> {
  return createJobStore({
    settings: currentSettings,
    needsConsent,
    requestConsent: async () => 'cancel',
    transcribe: (job, progress, token) => transcribeJob(job, progress, token),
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
