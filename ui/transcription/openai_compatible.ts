/**
 * Groq, OpenAI and the user's own server, which all speak OpenAI's transcription protocol. Long
 * audio goes as pieces of about ten minutes cut at quiet points, as FLAC or WAV; each piece's request
 * carries the end of the previous piece's text as a prompt, so the transcript reads on across the cut.
 */
import { readMediaBytes } from '../core/audio_loading';
import {
  samplesDuration,
  splitForLanes,
  uploadPcm,
  wavLength,
  writeWav,
  SAMPLE_RATE,
  type AudioPiece,
  type Samples,
} from '../core/audio_pieces';
import { encodeFlacInSteps } from '../core/flac';
import { httpBinary, type HttpHeaders } from '../core/http';
import { translate } from '../core/i18n';
import { currentSettings, type Settings } from '../core/settings';
import type { Segment, TranscriptionTask } from '../documents';
import { baseLanguage, effectiveTask, makeSegment, settingText, TRANSLATED_SUFFIX, type EngineResult } from './engines';
import { joinWordPieces, withAlignedWords, wordsBySegment, type TimedWord } from './word_alignment';
import type { Job, ProgressStatus } from './job';
import { runLimited } from './limited_pool';
import { serverRequestsLimit } from './run_limits';
import { buildMultipart, type FileContent } from './multipart';
import { languageCode } from './whisper_languages';
import { throwIfCancelled, type CancelToken, type ProgressCallback } from './run_control';
import {
  badKeyError,
  bodyHead,
  liveServices,
  numberOr,
  readJson,
  sendRespectingRateLimits,
  serviceUrl,
  textOf,
  type ServiceContext,
} from './service_calls';

export const PIECE_SECONDS = 600;
/** Above this the services refuse a file, and without samples it cannot be cut. */
const WHOLE_FILE_LIMIT = 24 * 1024 * 1024;
const PROMPT_CHARS = 400;

export type UploadFormat = 'wav' | 'flac';

export interface Endpoint {
  url: string;
  key: string;
  model: string;
  displayName: string;
  /** Whether to ask for word times beside segment times. */
  asksForWords: boolean;
  /** How decoded pieces are sent. */
  format: UploadFormat;
  /** Pieces of one file sent at the same time. */
  requests: number;
  task: TranscriptionTask;
}

/** The last part of each endpoint's path: the protocol has one endpoint per task. */
const TASK_PATHS: Record<TranscriptionTask, string> = {
  transcribe: '/audio/transcriptions',
  translate: '/audio/translations',
};

/**
 * Groq's model for each task. Its translations endpoint needs whisper-large-v3: the turbo model is
 * documented for transcription only (table "Supported Models" of Groq's Speech to Text guide,
 * https://console.groq.com/docs/speech-to-text). OpenAI's translations take whisper-1, as its
 * transcriptions do.
 */
const GROQ_MODELS: Record<TranscriptionTask, string> = {
  transcribe: 'whisper-large-v3-turbo',
  translate: 'whisper-large-v3',
};

/** The service's address, key and model for the task, and its name as the transcript shows it. */
function serviceEndpoint(engine: string, settings: Settings, services: ServiceContext, task: TranscriptionTask): Omit<Endpoint, 'task'> {
  switch (engine) {
    case 'groq':
      return {
        url: serviceUrl(services.apiBase('groq'), `/openai/v1${TASK_PATHS[task]}`),
        key: settingText(settings, 'groqKey'),
        model: GROQ_MODELS[task],
        displayName: `Groq Whisper ${GROQ_MODELS[task].replace(/^whisper-/, '')}`,
        asksForWords: true,
        // Groq lists flac among the file types its speech-to-text endpoint accepts
        // (https://console.groq.com/docs/speech-to-text, "Supported File Types").
        format: 'flac',
        requests: 1,
      };
    case 'openai':
      return {
        url: serviceUrl(services.apiBase('openai'), `/v1${TASK_PATHS[task]}`),
        key: settingText(settings, 'openaiKey'),
        model: 'whisper-1',
        displayName: 'OpenAI Whisper',
        asksForWords: true,
        // OpenAI's reference for POST /v1/audio/transcriptions names flac first among the formats of
        // `file` (https://platform.openai.com/docs/api-reference/audio/createTranscription).
        format: 'flac',
        requests: 1,
      };
    case 'server': {
      const model = settingText(settings, 'serverModel') || 'whisper-1';
      return {
        url: serviceUrl(settingText(settings, 'serverUrl'), TASK_PATHS[task]),
        key: settingText(settings, 'serverKey'),
        model,
        displayName: `Whisper server (${model})`,
        asksForWords: false,
        // Not every OpenAI-compatible server reads FLAC, so the user chooses; WAV unless told.
        format: settings.serverUploadFormat === 'flac' ? 'flac' : 'wav',
        requests: serverRequestsLimit(settings),
      };
    }
    default:
      throw new Error(`unknown engine: ${engine}`);
  }
}

export function endpointFor(
  engine: string,
  settings: Settings,
  services: ServiceContext,
  task: TranscriptionTask = 'transcribe',
): Endpoint {
  const endpoint = serviceEndpoint(engine, settings, services, task);
  const displayName = task === 'translate' ? endpoint.displayName + TRANSLATED_SUFFIX : endpoint.displayName;
  return { ...endpoint, displayName, task };
}

export interface UploadPiece {
  /** Seconds from the beginning of the file. */
  start: number;
  /** Seconds; unknown for a whole file sent as it is. */
  length?: number;
  fileName: string;
  type: string;
  content(): Promise<Uint8Array | FileContent>;
}

async function piecesToSend(job: Job, samples: Samples | null, endpoint: Endpoint): Promise<UploadPiece[]> {
  // Each piece is encoded straight into its request body when it is sent, so that only one
  // piece's body is held at a time, and the samples are read as they are, never converted.
  if (samples) return splitForLanes(samples, PIECE_SECONDS, endpoint.requests).map((piece) => encodedPiece(piece, endpoint.format));
  const tooBig = () => new Error(translate('err.tooBigUnsupported'));
  if (job.size > WHOLE_FILE_LIMIT) throw tooBig();
  return [
    {
      start: 0,
      fileName: job.name,
      type: job.mime,
      content: async () => {
        const bytes = await readMediaBytes(job);
        // The recorded size may be unknown (0); the bytes themselves decide.
        if (bytes.length > WHOLE_FILE_LIMIT) throw tooBig();
        return bytes;
      },
    },
  ];
}

/** A word as OpenAI, Groq and whisper.cpp's server list it. */
interface AnswerWord {
  word: string;
  start: number;
  end: number;
}

interface VerboseTranscription {
  text: string;
  language: string;
  duration: number;
  segments: { start: number; end: number; text: string; words?: AnswerWord[] }[];
  /** With the word granularity: every word of the answer, outside the segments. */
  words: AnswerWord[];
}

/**
 * Times of an answer moved to the piece's place in the audio and kept inside the piece: a server
 * may time its last segment past the end of the audio it was sent (whisper.cpp's server does, up to
 * the end of its 30-s window), which would run on into the next piece.
 */
function pieceClock(piece: UploadPiece, answer: Partial<VerboseTranscription>): (seconds: unknown) => number {
  const length = piece.length ?? numberOr(answer.duration, Infinity);
  return (seconds) => piece.start + Math.min(Math.max(numberOr(seconds, 0), 0), length);
}

/** An answer's words on the piece's clock; entries without times are passed over. */
function timedWords(list: unknown, clock: (seconds: unknown) => number): TimedWord[] {
  if (!Array.isArray(list)) return [];
  return list
    .filter((entry): entry is AnswerWord => typeof entry?.start === 'number' && typeof entry?.end === 'number' && typeof entry?.word === 'string')
    .map((entry) => ({ start: clock(entry.start), end: clock(entry.end), text: entry.word }));
}

function pieceSegments(answer: Partial<VerboseTranscription>, piece: UploadPiece): Segment[] {
  const clock = pieceClock(piece, answer);
  const entries = Array.isArray(answer.segments) ? answer.segments : [];
  if (entries.length > 0) {
    const segments = entries.map((entry) => {
      const segment = makeSegment(clock(entry?.start), clock(entry?.end), textOf(entry?.text));
      const own = joinWordPieces(timedWords(entry?.words, clock));
      return own.length > 0 ? withAlignedWords(segment, own) : segment;
    });
    return wordsBySegment(segments, timedWords(answer.words, clock));
  }
  const text = textOf(answer.text);
  if (text === '') return [];
  const length = piece.length ?? numberOr(answer.duration, 0);
  return wordsBySegment([makeSegment(piece.start, piece.start + length, text)], timedWords(answer.words, clock));
}

/**
 * The pieces to send, one at a time. Those of audio that is still being decoded come as they are
 * cut, and their number is only an estimate until the decode ends.
 */
export interface PieceFeed {
  /** The next piece (waiting for it while the audio arrives), or nothing after the last. */
  next(token: CancelToken): Promise<UploadPiece | undefined>;
  /** How many pieces there are: exact once known, else an estimate. */
  count(): number;
  /** The decode's percentage while the audio is still arriving; nothing once it is all there. */
  decodingPercent(): number | undefined;
  /** Seconds of audio, once it has all arrived; nothing for a whole file sent as it is. */
  duration(): number | undefined;
}

function wholeFeed(pieces: UploadPiece[], duration: number | undefined): PieceFeed {
  let index = 0;
  return {
    next: async () => pieces[index++],
    count: () => pieces.length,
    decodingPercent: () => undefined,
    duration: () => duration,
  };
}

/** A turn of the event loop: what is waiting (a request's next step, a click) runs first. */
const nextTurn = () => new Promise<void>((resolve) => setTimeout(resolve, 0));

/**
 * A piece of decoded samples, encoded when it is sent. Both formats carry the same 16-bit values.
 * A piece is at most 660 s (1.1 × 600 s), 21.1 MB as WAV; FLAC never exceeds that by more than a
 * frame's header and checksums, 11 bytes per 1024 samples (113 KB), so every piece stays under the
 * services' upload limits (Groq's 25 MB on its free plan; OpenAI's 25 MiB per request,
 * help.openai.com/en/articles/7031512).
 */
export function encodedPiece(piece: AudioPiece, format: UploadFormat): UploadPiece {
  if (format === 'flac') {
    return {
      start: piece.start,
      length: piece.data.length / SAMPLE_RATE,
      fileName: 'audio.flac',
      type: 'audio/flac',
      // In steps, so that the request before this piece goes on while it encodes.
      content: () => encodeFlacInSteps(uploadPcm(piece.data), nextTurn),
    };
  }
  return {
    start: piece.start,
    length: piece.data.length / SAMPLE_RATE,
    fileName: 'audio.wav',
    type: 'audio/wav',
    content: async () => ({
      length: wavLength(piece.data),
      writeTo: (target: Uint8Array, offset: number) => writeWav(piece.data, target, offset),
    }),
  };
}

export async function transcribeOpenAiCompatible(
  job: Job,
  samples: Samples | null,
  progress: ProgressCallback,
  token: CancelToken,
  services: ServiceContext = liveServices,
): Promise<EngineResult> {
  const endpoint = endpointFor(job.engine, currentSettings(), services, effectiveTask(job));
  const feed = wholeFeed(await piecesToSend(job, samples, endpoint), samples ? samplesDuration(samples) : undefined);
  return sendPieces(job, endpoint, feed, progress, token, services);
}

/** A piece taken from the feed, with its file being made. */
interface ReadPiece {
  piece: UploadPiece;
  content: Promise<Uint8Array | FileContent>;
}

/**
 * Takes the pieces one ahead of the sending: the next piece is read and encoded while the one
 * before is on its way. A failure of that early work is reported when its piece is sent.
 */
function readAhead(feed: PieceFeed, token: CancelToken): () => Promise<ReadPiece | undefined> {
  let ended = false;
  const take = async (): Promise<ReadPiece | undefined> => {
    throwIfCancelled(token);
    const piece = await feed.next(token);
    if (!piece) {
      ended = true;
      return undefined;
    }
    const content = piece.content();
    content.catch(() => undefined);
    return { piece, content };
  };
  let ahead: Promise<ReadPiece | undefined> | undefined;
  return async () => {
    const current = await (ahead ?? take());
    ahead = current && !ended ? take() : Promise.resolve(undefined);
    ahead.catch(() => undefined);
    return current;
  };
}

/** The request of one piece: the form fields, the file, the headers. */
async function pieceRequest(endpoint: Endpoint, piece: ReadPiece, language: string | undefined, prompt: string) {
  const fields: [string, string][] = [
    ['model', endpoint.model],
    ['response_format', 'verbose_json'],
    ['temperature', '0'],
  ];
  // A translation request has neither a language nor timestamp granularities: its output is English
  // and its segments carry their times anyway. The hosted services give word times in the same
  // request when asked; a server of the user's own may not know the field, and its words are kept
  // whenever its answer has them.
  if (endpoint.task === 'transcribe') {
    fields.push(['timestamp_granularities[]', 'segment']);
    if (endpoint.asksForWords) fields.push(['timestamp_granularities[]', 'word']);
    if (language) fields.push(['language', language]);
  }
  if (prompt !== '') fields.push(['prompt', prompt.slice(-PROMPT_CHARS)]);
  const multipart = buildMultipart(fields, await piece.content, piece.piece.fileName, piece.piece.type);
  const headers: HttpHeaders = {};
  if (endpoint.key !== '') headers.Authorization = `Bearer ${endpoint.key}`;
  headers['Content-Type'] = multipart.contentType;
  return { headers, body: multipart.body };
}

/** POSTs one piece, sending it again while the service asks to slow down (429). */
async function postPiece(
  endpoint: Endpoint,
  request: { headers: HttpHeaders; body: Uint8Array },
  waiting: (seconds: number) => void,
  token: CancelToken,
  services: ServiceContext,
): Promise<Partial<VerboseTranscription>> {
  const answer = await sendRespectingRateLimits(
    () => httpBinary('POST', endpoint.url, request.headers, request.body),
    waiting,
    token,
    services,
  );
  if (answer.status === 401 || answer.status === 403) throw badKeyError();
  if (answer.status < 200 || answer.status > 299) {
    throw new Error(`HTTP ${answer.status}: ${bodyHead(answer.body)}`);
  }
  return readJson<VerboseTranscription>(answer.body);
}

/**
 * Sends the pieces of `feed`, up to the endpoint's number at once, and puts their segments together
 * in the pieces' order. One at a time, each piece carries the end of the previous piece's text as
 * its prompt; in parallel there is no previous text to carry. While the audio is still arriving,
 * the progress shows the decode with the piece counter. The percentage only grows.
 */
export async function sendPieces(
  job: Job,
  endpoint: Endpoint,
  feed: PieceFeed,
  progress: ProgressCallback,
  token: CancelToken,
  services: ServiceContext,
): Promise<EngineResult> {
  const language = job.language && job.language !== 'auto' ? baseLanguage(job.language) : undefined;
  let previousText = '';
  let finished = 0;
  let shown = 0;
  const report = (status: ProgressStatus, percent: number, detail: string) => {
    if (status === 'decoding') {
      progress(status, percent, detail);
      return;
    }
    shown = Math.max(shown, percent);
    progress(status, shown, detail);
  };

  const pieces = await runLimited(
    readAhead(feed, token),
    endpoint.requests,
    async (read, index) => {
      throwIfCancelled(token);
      const count = Math.max(feed.count(), index + 1);
      const percent = (finished / count) * 100;
      const counter = translate('progress.piece', { i: index + 1, n: count });
      const decoding = feed.decodingPercent();
      if (decoding !== undefined) report('decoding', decoding, counter);
      else report(index === 0 ? 'uploading' : 'transcribing', percent, counter);

      const request = await pieceRequest(endpoint, read, language, endpoint.requests === 1 ? previousText : '');
      const waiting = (seconds: number) =>
        report('waiting', (finished / Math.max(feed.count(), index + 1)) * 100, translate('progress.rateLimit', { s: seconds }));
      const answer = await postPiece(endpoint, request, waiting, token, services);
      previousText = textOf(answer.text).trim();
      finished++;
      return { answer, piece: read.piece };
    },
    token,
  );

  const segments: Segment[] = [];
  let reportedLanguage = '';
  for (const { answer, piece } of pieces) {
    // Whisper names the language it detected ("english"); the transcript keeps codes, as from every engine.
    if (reportedLanguage === '') reportedLanguage = languageCode(textOf(answer.language));
    segments.push(...pieceSegments(answer, piece));
  }

  progress('transcribing', 100);
  const given = job.language && job.language !== 'auto' ? job.language : undefined;
  const result: EngineResult = {
    segments,
    duration: feed.duration() ?? segments.at(-1)?.end ?? 0,
    engine: endpoint.displayName,
    language: given ?? (reportedLanguage || 'auto'),
  };
  if (endpoint.task === 'translate') {
    result.language = 'en';
    // Services name the language of the text they return; a server that names another heard it.
    const source = given ?? (reportedLanguage !== 'en' ? reportedLanguage : '');
    if (source) result.sourceLanguage = source;
  }
  return result;
}
