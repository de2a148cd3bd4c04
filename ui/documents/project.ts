/**
 * The project file (".qmr"): one job with its transcript as JSON, so that it can be reopened and
 * edited later. Nothing else is stored: no settings, no audio, no status.
 */
import { invokeCommand, isDesktop, openFileDialog } from '../core/host_bridge';
import { chooseBrowserFiles, dialogPaths, saveFile } from './files';
import { stripExtension } from './names';
import { newId, type Segment, type SegmentPart, type Transcript } from './transcript';

const APP_MARK = 'Quillmere';
const FORMAT_VERSION = 1;
export const PROJECT_EXTENSION = 'qmr';
const PROJECT_MIME = 'application/json';
const NOT_A_PROJECT = 'not a Quillmere project';

/** The fields of a job that a project file holds. */
export interface ProjectJob {
  name: string;
  path?: string;
  size: number;
  mime: string;
  /** Engine id, such as "whisper-local". */
  engine: string;
  /** Chosen audio language, such as "auto". */
  language: string;
  transcript?: Transcript;
  /** Desktop: the project file the job was last opened from or saved to. */
  projectPath?: string;
}

/** A job as it comes out of a project file: finished, and not dirty. */
export interface OpenedJob extends ProjectJob {
  id: string;
  transcript: Transcript;
  status: 'done';
  progress: number;
  dirty: boolean;
}

// Objects are rebuilt field by field so that the file's key order is fixed, whatever order the
// records were built in; absent fields are dropped by the serialiser.

function orderedPart(part: SegmentPart): SegmentPart {
  return { start: part.start, end: part.end, text: part.text };
}

function orderedSegment(segment: Segment): Segment {
  return {
    id: segment.id,
    start: segment.start,
    end: segment.end,
    text: segment.text,
    speaker: segment.speaker,
    parts: segment.parts?.map(orderedPart),
  };
}

function orderedTranscript(transcript: Transcript): Transcript {
  return {
    segments: transcript.segments.map(orderedSegment),
    duration: transcript.duration,
    engine: transcript.engine,
    language: transcript.language,
    speakers: transcript.speakers,
    createdAt: transcript.createdAt,
  };
}

/** The project file's text, indented by one space. */
export function projectJson(job: ProjectJob): string {
  const file = {
    app: APP_MARK,
    format: FORMAT_VERSION,
    job: {
      name: job.name,
      path: job.path,
      size: job.size,
      mime: job.mime,
      engine: job.engine,
      language: job.language,
      transcript: job.transcript && orderedTranscript(job.transcript),
    },
  };
  return JSON.stringify(file, null, 1);
}

/**
 * Saves the job as a project: over its own project file on the desktop unless `saveAs`, else through
 * the save dialog or a download. Resolves to the path or file name written, or null when cancelled.
 */
export async function saveProject(job: ProjectJob, filterName: string, saveAs: boolean): Promise<string | null> {
  const text = projectJson(job);
  if (isDesktop() && job.projectPath && !saveAs) {
    await invokeCommand('write_text_file', { path: job.projectPath, contents: text });
    return job.projectPath;
  }
  return saveFile(stripExtension(job.name), filterName, PROJECT_EXTENSION, text, PROJECT_MIME);
}

function isRecord(value: unknown): value is Record<string, unknown> {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

/**
 * A new job from a project file's text. `path` is the file's path (desktop only). Rejects text that
 * is not JSON with the parser's message, and anything but a project of this application.
 */
export function parseProject(text: string, path?: string): OpenedJob {
  const file: unknown = JSON.parse(text);
  const job = isRecord(file) ? file.job : undefined;
  const transcript = isRecord(job) ? job.transcript : undefined;
  if (!isRecord(file) || file.app !== APP_MARK || !isRecord(job) || !isRecord(transcript) || !Array.isArray(transcript.segments)) {
    throw new Error(NOT_A_PROJECT);
  }
  // The fresh id comes last so that a stray "id" in a file cannot make two open jobs share one.
  const opened = { id: '', ...job, status: 'done', progress: 100, dirty: false } as OpenedJob;
  opened.id = newId();
  if (path !== undefined) opened.projectPath = path;
  else delete opened.projectPath;
  return opened;
}

/**
 * Lets the user choose project files and opens them all at once, in the order chosen. When any one
 * cannot be read or parsed, the whole operation fails with that file's error. Cancelling gives [].
 */
export async function openProjects(filterName: string): Promise<OpenedJob[]> {
  if (isDesktop()) {
    const answer = await openFileDialog({ multiple: true, filters: [{ name: filterName, extensions: [PROJECT_EXTENSION] }] });
    return Promise.all(
      dialogPaths(answer).map(async (path) => parseProject(await invokeCommand<string>('read_text_file', { path }), path)),
    );
  }
  const files = await chooseBrowserFiles(`.${PROJECT_EXTENSION},${PROJECT_MIME}`, true);
  return Promise.all(files.map(async (file) => parseProject(await file.text())));
}
