/**
 * Local stand-ins for the online transcription services, for tests. Each listens on 127.0.0.1,
 * checks what the real service checks (method, path, key header, body format, parameters) and
 * answers in the shape the service documents. Every request is recorded for the test to inspect.
 * Never imported by the application.
 */
import { createServer, type IncomingMessage, type ServerResponse } from 'node:http';
import type { AddressInfo } from 'node:net';

export interface RecordedRequest {
  method: string;
  path: string;
  query: URLSearchParams;
  /** Header names in lower case. */
  headers: Record<string, string | string[] | undefined>;
  body: Buffer;
}

/** An answer to send, or "drop" to close the connection without one. */
export type Answer = { status: number; json?: unknown; text?: string; headers?: Record<string, string> } | 'drop';

export interface FakeService {
  /** Origin of the server, such as http://127.0.0.1:43210 (no trailing slash). */
  url: string;
  requests: RecordedRequest[];
  /** The most requests that were open at the same time (arrived and not yet answered). */
  mostOpen(): number;
  close(): Promise<void>;
}

type Handler = (request: RecordedRequest, origin: string) => Answer | Promise<Answer>;

function send(response: ServerResponse, answer: Answer): void {
  if (answer === 'drop') {
    response.socket?.destroy();
    return;
  }
  const isJson = answer.json !== undefined;
  const body = isJson ? JSON.stringify(answer.json) : (answer.text ?? '');
  response.writeHead(answer.status, { 'Content-Type': isJson ? 'application/json' : 'text/plain; charset=utf-8', ...answer.headers });
  response.end(body);
}

/** How a service reads request bodies: at most this many bytes per second, as over a slow link. */
interface ServiceLink {
  bytesPerSecond?: number;
}

async function startService(handler: Handler, link: ServiceLink = {}): Promise<FakeService> {
  const requests: RecordedRequest[] = [];
  let origin = '';
  let open = 0;
  let mostOpen = 0;
  const server = createServer((incoming: IncomingMessage, response: ServerResponse) => {
    open++;
    mostOpen = Math.max(mostOpen, open);
    response.on('close', () => open--);
    const chunks: Buffer[] = [];
    const began = Date.now();
    let received = 0;
    incoming.on('data', (chunk: Buffer) => {
      chunks.push(chunk);
      received += chunk.length;
      if (!link.bytesPerSecond) return;
      // Holding the stream back makes the sender wait, as a link of this speed would.
      const due = began + (received / link.bytesPerSecond) * 1000 - Date.now();
      if (due > 0) {
        incoming.pause();
        setTimeout(() => incoming.resume(), due);
      }
    });
    incoming.on('end', async () => {
      const url = new URL(incoming.url ?? '/', origin);
      const request: RecordedRequest = {
        method: incoming.method ?? '',
        path: url.pathname,
        query: url.searchParams,
        headers: incoming.headers,
        body: Buffer.concat(chunks),
      };
      requests.push(request);
      try {
        send(response, await handler(request, origin));
      } catch (error) {
        send(response, { status: 500, text: String(error) });
      }
    });
  });
  // Pieces are encoded between requests, which on a loaded machine can outlast Node's 5 s default:
  // a connection closed just as the client reuses it would fail the request with ECONNRESET.
  server.keepAliveTimeout = 60_000;
  await new Promise<void>((resolve) => server.listen(0, '127.0.0.1', resolve));
  origin = `http://127.0.0.1:${(server.address() as AddressInfo).port}`;
  return {
    url: origin,
    requests,
    mostOpen: () => mostOpen,
    close: () =>
      new Promise<void>((resolve) => {
        server.closeAllConnections();
        server.close(() => resolve());
      }),
  };
}

function header(request: RecordedRequest, name: string): string | undefined {
  const value = request.headers[name.toLowerCase()];
  return Array.isArray(value) ? value.join(', ') : value;
}

// ---------------------------------------------------------------------------------------------
// multipart/form-data, read strictly: any deviation from the format is a 400, as on the services.

export interface MultipartPart {
  name: string;
  fileName?: string;
  contentType?: string;
  data: Buffer;
}

export function parseMultipart(body: Buffer, contentType: string | undefined): MultipartPart[] {
  const boundary = /^multipart\/form-data; boundary=(.+)$/.exec(contentType ?? '')?.[1];
  if (!boundary) throw new Error('Content-Type must be multipart/form-data with a boundary');
  const delimiter = Buffer.from(`--${boundary}`);
  const parts: MultipartPart[] = [];
  let position = 0;
  if (!body.subarray(0, delimiter.length).equals(delimiter)) throw new Error('body does not start with the boundary');
  for (;;) {
    position += delimiter.length;
    const after = body.subarray(position, position + 2).toString('latin1');
    if (after === '--') {
      if (body.subarray(position + 2).toString('latin1') !== '\r\n') throw new Error('bad closing delimiter');
      return parts;
    }
    if (after !== '\r\n') throw new Error('boundary not followed by CRLF');
    position += 2;
    const headerEnd = body.indexOf('\r\n\r\n', position);
    if (headerEnd < 0) throw new Error('part headers not ended by an empty line');
    const headerLines = body.subarray(position, headerEnd).toString('utf8').split('\r\n');
    const next = body.indexOf(Buffer.concat([Buffer.from('\r\n'), delimiter]), headerEnd + 4);
    if (next < 0) throw new Error('part not ended by the boundary');
    const part: MultipartPart = { name: '', data: body.subarray(headerEnd + 4, next) };
    for (const line of headerLines) {
      const disposition = /^Content-Disposition: form-data; name="([^"]*)"(?:; filename="([^"]*)")?$/.exec(line);
      const type = /^Content-Type: (.+)$/.exec(line);
      if (disposition) {
        part.name = disposition[1];
        part.fileName = disposition[2];
      } else if (type) part.contentType = type[1];
      else throw new Error(`unexpected part header: ${line}`);
    }
    if (!part.name) throw new Error('part without a name');
    parts.push(part);
    position = next + 2;
  }
}

/** Seconds of audio in a WAV file (from its header); undefined for anything else. */
export function wavSeconds(bytes: Buffer): number | undefined {
  if (bytes.length < 44 || bytes.toString('latin1', 0, 4) !== 'RIFF' || bytes.toString('latin1', 8, 12) !== 'WAVE') {
    return undefined;
  }
  return bytes.readUInt32LE(40) / bytes.readUInt32LE(28);
}

/** Seconds of audio in a FLAC file (from its STREAMINFO block); undefined for anything else. */
export function flacSeconds(bytes: Buffer): number | undefined {
  if (bytes.length < 42 || bytes.toString('latin1', 0, 4) !== 'fLaC' || (bytes[4] & 0x7f) !== 0) return undefined;
  const packed = bytes.readBigUInt64BE(18);
  const rate = Number(packed >> 44n);
  return rate > 0 ? Number(packed & 0xfffffffffn) / rate : undefined;
}

/** Seconds of audio in an uploaded WAV or FLAC file; undefined for anything else. */
export function audioSeconds(bytes: Buffer): number | undefined {
  return wavSeconds(bytes) ?? flacSeconds(bytes);
}

// ---------------------------------------------------------------------------------------------
// OpenAI-compatible transcription and translation (Groq, OpenAI, local servers).

export interface TranscriptionCall {
  /** Text fields in the order they were sent. */
  fields: [string, string][];
  file: { name: string; type: string; bytes: Buffer };
}

export interface OpenAiServiceOptions {
  /** The endpoint's path; one ending in /audio/translations translates into English. */
  path?: string;
  /** Expected bearer key; none means the server takes requests without one. */
  key?: string;
  /** Model names the server knows. */
  models?: string[];
  /** Overrides the answer to the n-th accepted call (0-based); undefined keeps the default answer. */
  respond?: (call: TranscriptionCall, index: number) => Answer | undefined;
  /** Language the default answer reports. */
  language?: string;
  /** Milliseconds each accepted call takes before its answer, as a busy server would. */
  answerAfterMs?: number;
  /** How many calls the server works on at once; more are answered 429 at once, with this Retry-After. */
  capacity?: { calls: number; retryAfter: string };
  /** Reads request bodies no faster than this, as behind a slow upload link. */
  bytesPerSecond?: number;
}

function openAiError(status: number, message: string): Exclude<Answer, 'drop'> {
  return { status, json: { error: { message, type: 'invalid_request_error', param: null, code: null } } };
}

/** The default answer: two segments splitting the piece in half, texts naming the piece. */
export function verboseAnswer(call: TranscriptionCall, index: number, language: string, task = 'transcribe'): Answer {
  const duration = audioSeconds(call.file.bytes) ?? 0;
  const half = duration / 2;
  const segments = [
    { id: 0, seek: 0, start: 0, end: half, text: ` Piece ${index + 1} begins.`, tokens: [], temperature: 0 },
    { id: 1, seek: 0, start: half, end: duration, text: ` Piece ${index + 1} ends.`, tokens: [], temperature: 0 },
  ];
  const json: Record<string, unknown> = { task, language, duration, text: ` Piece ${index + 1} begins. Piece ${index + 1} ends.`, segments };
  // Asked for word times, the service lists every word of the answer, without punctuation, beside the segments.
  if (call.fields.some(([name, value]) => name === 'timestamp_granularities[]' && value === 'word')) {
    json.words = segments.flatMap((segment) => {
      const words = segment.text.trim().replace(/[.,!?]/g, '').split(' ');
      const step = (segment.end - segment.start) / words.length;
      return words.map((word, at) => ({ word, start: segment.start + at * step, end: segment.start + (at + 1) * step }));
    });
  }
  return { status: 200, json };
}

export async function startOpenAiService(
  options: OpenAiServiceOptions = {},
): Promise<FakeService & { calls: TranscriptionCall[]; mostBusy(): number }> {
  const path = options.path ?? '/openai/v1/audio/transcriptions';
  const models = options.models ?? ['whisper-large-v3-turbo', 'whisper-large-v3', 'whisper-1'];
  // The translations endpoint takes no language and no timestamp granularities: its text is English.
  const translating = path.endsWith('/audio/translations');
  const calls: TranscriptionCall[] = [];
  let busy = 0;
  let mostBusy = 0;
  const service = await startService(async (request) => {
    if (request.path !== path) return openAiError(404, `Unknown request URL: ${request.method} ${request.path}`);
    if (request.method !== 'POST') return openAiError(405, 'Method not allowed');
    if (options.key !== undefined) {
      const authorization = header(request, 'authorization');
      if (!authorization) return openAiError(401, "You didn't provide an API key.");
      if (authorization !== `Bearer ${options.key}`) return openAiError(401, 'Incorrect API key provided.');
    }
    let parts: MultipartPart[];
    try {
      parts = parseMultipart(request.body, header(request, 'content-type'));
    } catch (error) {
      return openAiError(400, `Could not parse multipart form: ${(error as Error).message}`);
    }
    const filePart = parts.find((part) => part.name === 'file' && part.fileName !== undefined);
    if (!filePart || filePart.data.length === 0) return openAiError(400, "Missing required parameter: 'file'.");
    const fields = parts.filter((part) => part !== filePart).map((part): [string, string] => [part.name, part.data.toString('utf8')]);
    const field = (name: string) => fields.find(([key]) => key === name)?.[1];
    const model = field('model');
    if (!model) return openAiError(400, "Missing required parameter: 'model'.");
    if (!models.includes(model)) return openAiError(404, `The model \`${model}\` does not exist.`);
    const format = field('response_format') ?? 'json';
    if (!['json', 'text', 'srt', 'verbose_json', 'vtt'].includes(format)) {
      return openAiError(400, `Invalid response_format: ${format}`);
    }
    const unknown = translating && fields.find(([name]) => name === 'language' || name === 'timestamp_granularities[]');
    if (unknown) return openAiError(400, `Unrecognized request argument supplied: ${unknown[0]}`);
    if (field('timestamp_granularities[]') && format !== 'verbose_json') {
      return openAiError(400, 'timestamp_granularities requires response_format=verbose_json');
    }
    const language = field('language');
    if (language !== undefined && !/^[a-z]{2}$/.test(language)) {
      return openAiError(400, `Invalid language '${language}'. Language parameter must be specified in ISO-639-1 format.`);
    }
    // The services tell the format from the name and refuse a body that is not what it says.
    const extension = /\.([a-z0-9]+)$/i.exec(filePart.fileName ?? '')?.[1]?.toLowerCase();
    if ((extension === 'wav' && wavSeconds(filePart.data) === undefined) || (extension === 'flac' && flacSeconds(filePart.data) === undefined)) {
      return openAiError(400, 'Invalid file format. Supported formats: flac, mp3, mp4, mpeg, mpga, m4a, ogg, wav, webm');
    }
    const call: TranscriptionCall = {
      fields,
      file: { name: filePart.fileName!, type: filePart.contentType ?? '', bytes: filePart.data },
    };
    if (options.capacity && busy >= options.capacity.calls) {
      return { ...openAiError(429, 'Too many requests'), headers: { 'Retry-After': options.capacity.retryAfter } };
    }
    const index = calls.length;
    calls.push(call);
    const task = translating ? 'translate' : 'transcribe';
    busy++;
    mostBusy = Math.max(mostBusy, busy);
    try {
      if (options.answerAfterMs) await new Promise((resolve) => setTimeout(resolve, options.answerAfterMs));
      return options.respond?.(call, index) ?? verboseAnswer(call, index, options.language ?? 'english', task);
    } finally {
      busy--;
    }
  }, { bytesPerSecond: options.bytesPerSecond });
  return {
    ...service,
    calls,
    /** The most calls the server worked on at the same time. */
    mostBusy: () => mostBusy,
  };
}

// ---------------------------------------------------------------------------------------------
// AssemblyAI: upload, transcript request, polling.

export interface AssemblyAiServiceOptions {
  key: string;
  /** Replaces the answer to the upload (to test refusals). */
  uploadAnswer?: Answer;
  /** Statuses reported by successive polls; the last one repeats. */
  statuses?: string[];
  /** Fields of the completed transcript (utterances, text, audio_duration, language_code…). */
  result?: Record<string, unknown>;
  /** The message of a transcript that ends in "error". */
  error?: string;
  /** Replaces the answer to every poll (to test refusals). */
  pollAnswer?: Answer;
  /** Answers to the first polls, one each, before the service answers normally (busy or broken moments). */
  pollHiccups?: Answer[];
}

export interface AssemblyAiService extends FakeService {
  /** The transcript requests' JSON bodies. */
  transcriptRequests: Record<string, unknown>[];
}

export async function startAssemblyAiService(options: AssemblyAiServiceOptions): Promise<AssemblyAiService> {
  const statuses = options.statuses ?? ['queued', 'processing', 'completed'];
  const uploads = new Set<string>();
  const transcripts = new Map<string, number>();
  const transcriptRequests: Record<string, unknown>[] = [];
  const unauthorized: Answer = { status: 401, json: { error: 'Authentication error, API token missing/invalid' } };

  const service = await startService((request, origin) => {
    if (header(request, 'authorization') !== options.key) return unauthorized;
    if (request.method === 'POST' && request.path === '/v2/upload') {
      if (options.uploadAnswer) return options.uploadAnswer;
      if (request.body.length === 0) return { status: 400, json: { error: 'Upload body is empty' } };
      const uploadUrl = `${origin}/cdn/upload/${uploads.size + 1}`;
      uploads.add(uploadUrl);
      return { status: 200, json: { upload_url: uploadUrl } };
    }
    if (request.method === 'POST' && request.path === '/v2/transcript') {
      if (!header(request, 'content-type')?.startsWith('application/json')) {
        return { status: 400, json: { error: 'Content-Type must be application/json' } };
      }
      let body: Record<string, unknown>;
      try {
        body = JSON.parse(request.body.toString('utf8'));
      } catch {
        return { status: 400, json: { error: 'Invalid JSON body' } };
      }
      if (typeof body.audio_url !== 'string' || !uploads.has(body.audio_url)) {
        return { status: 400, json: { error: 'Download error, unable to download the audio_url' } };
      }
      if (body.language_code !== undefined && body.language_detection === true) {
        return { status: 400, json: { error: 'language_code cannot be combined with language_detection' } };
      }
      transcriptRequests.push(body);
      const id = `tr-${transcripts.size + 1}`;
      transcripts.set(id, 0);
      return { status: 200, json: { id, status: 'queued', audio_url: body.audio_url } };
    }
    const poll = /^\/v2\/transcript\/([^/]+)$/.exec(request.path);
    if (request.method === 'GET' && poll) {
      const id = poll[1];
      const count = transcripts.get(id);
      if (count === undefined) return { status: 404, json: { error: 'Transcript not found' } };
      if (options.pollAnswer) return options.pollAnswer;
      const hiccup = options.pollHiccups?.shift();
      if (hiccup) return hiccup;
      transcripts.set(id, count + 1);
      const status = statuses[Math.min(count, statuses.length - 1)];
      if (status === 'error') return { status: 200, json: { id, status, error: options.error ?? 'transcoding failed' } };
      if (status !== 'completed') return { status: 200, json: { id, status } };
      return { status: 200, json: { id, status, ...options.result } };
    }
    return { status: 404, json: { error: 'Not found' } };
  });
  return { ...service, transcriptRequests };
}

// ---------------------------------------------------------------------------------------------
// Deepgram: one pre-recorded request.

export interface DeepgramServiceOptions {
  key: string;
  /** Replaces the answer to an accepted request (to test refusals). */
  refuse?: Answer;
  /** Replaces the answer to the n-th accepted request (0-based); undefined keeps the normal answer. */
  refuseCall?: (index: number) => Answer | undefined;
  /** The answer's body for a request with these query parameters. */
  result?: (query: URLSearchParams) => Record<string, unknown>;
}

const DEEPGRAM_MODELS = ['nova-2', 'nova-3'];
/** The 36 languages nova-2 serves (Deepgram changelog, 2024-05-14), as base codes; nova-3 here takes any. */
const NOVA2_SERVES = new Set(
  'bg ca zh cs da nl en et fi fr de el hi hu id it ja ko lv lt ms no pl pt ro ru sk es sv th tr uk vi'.split(' '),
);

export async function startDeepgramService(options: DeepgramServiceOptions): Promise<FakeService> {
  let accepted = 0;
  return startService((request) => {
    const authorization = header(request, 'authorization');
    if (authorization !== `Token ${options.key}`) {
      return { status: 401, json: { err_code: 'INVALID_AUTH', err_msg: 'Invalid credentials.', request_id: 'fake' } };
    }
    if (request.path !== '/v1/listen' || request.method !== 'POST') {
      return { status: 404, json: { err_code: 'NOT_FOUND', err_msg: 'Not found', request_id: 'fake' } };
    }
    const badRequest = (message: string): Answer => ({
      status: 400,
      json: { err_code: 'Bad Request', err_msg: message, request_id: 'fake' },
    });
    const model = request.query.get('model') ?? 'base';
    if (!DEEPGRAM_MODELS.includes(model)) return badRequest(`No such model: ${model}`);
    if (request.query.has('language') && request.query.get('detect_language') === 'true') {
      return badRequest('language and detect_language cannot be combined');
    }
    const language = request.query.get('language');
    if (model === 'nova-2' && language !== null && !NOVA2_SERVES.has(language.split('-')[0])) {
      return badRequest('No such model/language/tier combination found.');
    }
    if (!header(request, 'content-type')) return badRequest('Content-Type is required');
    if (request.body.length === 0) return badRequest('Bad Request: failed to process audio: corrupt or unsupported data');
    if (options.refuse) return options.refuse;
    const replaced = options.refuseCall?.(accepted++);
    if (replaced) return replaced;
    return {
      status: 200,
      json: options.result?.(request.query) ?? {
        metadata: { request_id: 'fake', duration: 4.5, channels: 1 },
        results: {
          channels: [{ alternatives: [{ transcript: 'Hello there.', confidence: 0.99 }] }],
          utterances: [{ start: 0.5, end: 4.5, transcript: 'Hello there.', speaker: 0, channel: 0 }],
        },
      },
    };
  });
}
