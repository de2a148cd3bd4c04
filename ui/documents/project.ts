/**
 * The project file (".qmr"): one job with its transcript as JSON, so that it can be reopened and
 * edited later. Nothing else is stored: no settings, no audio, no status.
 */
import { invokeCommand, isDesktop, openFileDialog } from '../core/host_bridge';
import { chooseBrowserFiles, dialogPaths, saveFile } from './files';
import { stripExtension } from './names';
import { newId, taskOf, type Segment, type SegmentPart, type Transcript, type TranscriptionTask } from './transcript';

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
  /** Transcribe or translate to English; files of older versions have none and mean "transcribe". */
  task?: TranscriptionTask;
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

/** A part or a word: text with its time span. */
function orderedTimedText(part: SegmentPart): SegmentPart {
  return { start: part.start, end: part.end, text: part.text };
}

function orderedSegment(segment: Segment): Segment {
  return {
    id: segment.id,
    start: segment.start,
    end: segment.end,
    text: segment.text,
    speaker: segment.speaker,
    parts: segment.parts?.map(orderedTimedText),
    words: segment.words?.map(orderedTimedText),
  };
}

function orderedTranscript(transcript: Transcript): Transcript {
  return {
    segments: transcript.segments.map(orderedSegment),
    duration: transcript.duration,
    engine: transcript.engine,
    language: transcript.language,
    sourceLanguage: transcript.sourceLanguage,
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
      task: job.task,
      transcript: job.transcript && orderedTranscript(job.transcript),
    },
  };
  return JSON.stringify(file, null, 1);
}

const utf8 = new TextEncoder();

/** Each segment's compact UTF-8 text after a comma, kept as long as that version of the segment lives. */
const segmentBytes = new WeakMap<Segment, Uint8Array>();

function commaAndSegment(segment: Segment): Uint8Array {
  let bytes = segmentBytes.get(segment);
  if (bytes === undefined) {
    bytes = utf8.encode(`,${JSON.stringify(orderedSegment(segment))}`);
    segmentBytes.set(segment, bytes);
  }
  return bytes;
}

/**
 * Encodes the segments whose bytes are not kept yet, while `goOn` allows; true once every segment's
 * are. The first copy of a long transcript is then made over several idle moments, not in one long one.
 */
export function encodeSegmentsWhile(segments: readonly Segment[], goOn: () => boolean): boolean {
  for (const segment of segments) {
    if (segmentBytes.has(segment)) continue;
    if (!goOn()) return false;
    commaAndSegment(segment);
  }
  return true;
}

/** The pieces one after another in a single array. */
export function joinBytes(pieces: readonly Uint8Array[]): Uint8Array {
  const joined = new Uint8Array(pieces.reduce((total, piece) => total + piece.length, 0));
  let at = 0;
  for (const piece of pieces) {
    joined.set(piece, at);
    at += piece.length;
  }
  return joined;
}

/**
 * The same file without indentation, in UTF-8 pieces to be joined, for copies written again and
 * again while the transcript is edited. An edit replaces only the segments it touched, so each copy
 * serialises and encodes only those; the others' bytes are reused.
 */
export function compactProjectPieces(job: ProjectJob): Uint8Array[] {
  const { transcript } = job;
  const fields = JSON.stringify({ name: job.name, path: job.path, size: job.size, mime: job.mime, engine: job.engine, language: job.language, task: job.task });
  const head = `{"app":${JSON.stringify(APP_MARK)},"format":${FORMAT_VERSION},"job":`;
  if (!transcript) return [utf8.encode(`${head}${fields}}`)];
  const rest = JSON.stringify({ ...orderedTranscript({ ...transcript, segments: [] }), segments: undefined });
  const pieces: Uint8Array[] = [utf8.encode(`${head}${fields.slice(0, -1)},"transcript":{"segments":[`)];
  transcript.segments.forEach((segment, index) => {
    const bytes = commaAndSegment(segment);
    pieces.push(index === 0 ? bytes.subarray(1) : bytes);
  });
  pieces.push(utf8.encode(`]${rest === '{}' ? '' : `,${rest.slice(1, -1)}`}}}}`));
  return pieces;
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

const isTime = (value: unknown): value is number => typeof value === 'number' && Number.isFinite(value);
const textOr = (value: unknown, fallback: string): string => (typeof value === 'string' ? value : fallback);

function notAProject(): Error {
  return new Error(NOT_A_PROJECT);
}

/** A part or a word: text with its time span. */
function readTimedText(value: unknown): SegmentPart | undefined {
  if (!isRecord(value) || !isTime(value.start) || !isTime(value.end) || typeof value.text !== 'string') return undefined;
  return { start: value.start, end: value.end, text: value.text };
}

/**
 * A segment as the editor and the exports need it. Times and text are the segment itself: without
 * them the file is refused. What can be rebuilt is: a missing or repeated id gets a fresh one, and
 * an unusable speaker, list of parts or list of words is left out, as for a segment that never had one.
 */
function readSegment(value: unknown, seenIds: Set<string>): Segment {
  if (!isRecord(value) || !isTime(value.start) || !isTime(value.end) || typeof value.text !== 'string') {
    throw notAProject();
  }
  let id = typeof value.id === 'string' && value.id !== '' && !seenIds.has(value.id) ? value.id : newId();
  while (seenIds.has(id)) id = newId();
  seenIds.add(id);
  const segment: Segment = { id, start: value.start, end: value.end, text: value.text };
  if (typeof value.speaker === 'string' && value.speaker !== '') segment.speaker = value.speaker;
  const parts = readTimedList(value.parts);
  if (parts) segment.parts = parts;
  const words = readTimedList(value.words);
  if (words) segment.words = words;
  return segment;
}

/** A non-empty list of parts or words, whole or not at all. */
function readTimedList(value: unknown): SegmentPart[] | undefined {
  if (!Array.isArray(value)) return undefined;
  const list = value.map(readTimedText);
  return list.length > 0 && list.every((entry) => entry !== undefined) ? (list as SegmentPart[]) : undefined;
}

function readSpeakers(value: unknown): Record<string, string> {
  const speakers: Record<string, string> = {};
  if (!isRecord(value)) return speakers;
  for (const [label, name] of Object.entries(value)) {
    if (typeof name === 'string') speakers[label] = name;
  }
  return speakers;
}

function readTranscript(value: Record<string, unknown>): Transcript {
  if (!Array.isArray(value.segments)) throw notAProject();
  const seenIds = new Set<string>();
  const transcript: Transcript = {
    segments: value.segments.map((segment) => readSegment(segment, seenIds)),
    duration: isTime(value.duration) && value.duration >= 0 ? value.duration : 0,
    engine: textOr(value.engine, ''),
    language: textOr(value.language, 'auto'),
    speakers: readSpeakers(value.speakers),
    createdAt: textOr(value.createdAt, ''),
  };
  if (typeof value.sourceLanguage === 'string' && value.sourceLanguage !== '') transcript.sourceLanguage = value.sourceLanguage;
  return transcript;
}

/**
 * A new job from a project file's text. `path` is the file's path (desktop only). Rejects text that
 * is not JSON with the parser's message, and anything but a project of this application.
 *
 * Files come from anywhere (other versions, other machines, hand edits), so every field the
 * application reads is checked: a job from a file always has the types the screens rely on.
 */
export function parseProject(text: string, path?: string): OpenedJob {
  // Editors on Windows like to start UTF-8 files with a byte-order mark; the host hands it over
  // as it is, while a browser's file reader drops it.
  const file: unknown = JSON.parse(text.startsWith('\uFEFF') ? text.slice(1) : text);
  const job = isRecord(file) ? file.job : undefined;
  const transcript = isRecord(job) ? job.transcript : undefined;
  if (!isRecord(file) || file.app !== APP_MARK || !isRecord(job) || !isRecord(transcript)) throw notAProject();

  // Every key of the stored job is kept; the ones the application reads get their proper types.
  // The fresh id comes last so that a stray "id" in a file cannot make two open jobs share one.
  const opened = { id: '', ...job, status: 'done', progress: 100, dirty: false } as OpenedJob & Record<string, unknown>;
  opened.transcript = readTranscript(transcript);
  opened.name = textOr(job.name, '');
  opened.size = isTime(job.size) && job.size >= 0 ? job.size : 0;
  opened.mime = textOr(job.mime, '');
  opened.engine = textOr(job.engine, '');
  opened.language = textOr(job.language, 'auto');
  opened.task = taskOf(job.task);
  if (typeof job.path !== 'string') delete opened.path;
  // Runtime-only fields of a job never come from a file: a browser file, a failure, a detail line.
  for (const key of ['file', 'error', 'detail']) delete opened[key];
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
