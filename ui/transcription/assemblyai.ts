/**
 * AssemblyAI: the media file is uploaded as it is, a transcript is requested for it, and the
 * transcript is polled until the service reports it completed or failed. Speakers are labelled.
 */
import { httpRequest, type HttpResult } from '../core/http';
import { translate } from '../core/i18n';
import { currentSettings } from '../core/settings';
import type { Segment } from '../documents';
import { baseLanguage, makeSegment, settingText, type EngineResult } from './engines';
import { withAlignedWords, type TimedWord } from './word_alignment';
import type { Job } from './job';
import { throwIfCancelled, type CancelToken, type ProgressCallback } from './run_control';
import {
  badKeyError,
  bodyHead,
  liveServices,
  numberOr,
  postMediaFile,
  sendRespectingRateLimits,
  readJson,
  serviceUrl,
  textOf,
  type ServiceContext,
} from './service_calls';

/** Polls come every 3 s at first, then every 6 s. */
const QUICK_POLLS = 5;
const QUICK_POLL_MS = 3000;
const SLOW_POLL_MS = 6000;
/**
 * A poll answered "too many requests" or with a server failure is asked again after a growing wait
 * (5 s, 10 s, 20 s, then every 40 s): the transcript is still being made on the service, and a busy
 * moment must not throw it away. Eight such answers in a row end the run.
 */
const RETRY_WAITS_MS = [5000, 10000, 20000, 40000, 40000, 40000, 40000, 40000];

function worthRetrying(status: number): boolean {
  return status === 429 || status >= 500;
}

interface AssemblyTranscript {
  id: string;
  status: string;
  error: string;
  text: string;
  /** Seconds. */
  audio_duration: number;
  language_code: string;
  /** Times in milliseconds. */
  utterances: { start: number; end: number; text: string; speaker: string; words?: unknown }[] | null;
}

/** An utterance's words, from the service's milliseconds to seconds. */
function assemblyWords(list: unknown): TimedWord[] {
  if (!Array.isArray(list)) return [];
  return list
    .filter((entry) => typeof entry?.start === 'number' && typeof entry?.end === 'number')
    .map((entry) => ({ start: entry.start / 1000, end: entry.end / 1000, text: textOf(entry.text) }));
}

function refused(answer: HttpResult): Error {
  return new Error(`AssemblyAI ${answer.status}: ${bodyHead(answer.body)}`);
}

function resultOf(transcript: Partial<AssemblyTranscript>, job: Job): EngineResult {
  const utterances = Array.isArray(transcript.utterances) ? transcript.utterances : [];
  let segments: Segment[] = utterances.map((utterance) =>
    withAlignedWords(
      makeSegment(
        numberOr(utterance?.start, 0) / 1000,
        numberOr(utterance?.end, 0) / 1000,
        textOf(utterance?.text),
        textOf(utterance?.speaker),
      ),
      assemblyWords(utterance?.words),
    ),
  );
  const text = textOf(transcript.text);
  if (segments.length === 0 && text !== '') {
    segments = [makeSegment(0, numberOr(transcript.audio_duration, 0), text, 'A')];
  }
  return {
    segments,
    duration: numberOr(transcript.audio_duration, segments.at(-1)?.end ?? 0),
    engine: 'AssemblyAI',
    language: textOf(transcript.language_code) || job.language,
  };
}

export async function transcribeAssemblyAi(
  job: Job,
  progress: ProgressCallback,
  token: CancelToken,
  services: ServiceContext = liveServices,
): Promise<EngineResult> {
  const key = settingText(currentSettings(), 'assemblyaiKey');
  const base = services.apiBase('assemblyai');
  progress('uploading', 0, job.name);

  // The key goes as it is, without a scheme word.
  const waiting = (seconds: number) => progress('waiting', 0, translate('progress.rateLimit', { s: seconds }));
  const upload = await sendRespectingRateLimits(
    () => postMediaFile(serviceUrl(base, '/v2/upload'), { authorization: key, 'Content-Type': 'application/octet-stream' }, job),
    waiting,
    token,
    services,
  );
  if (upload.status === 401) throw badKeyError();
  if (upload.status >= 300) throw refused(upload);
  const uploadUrl = readJson<{ upload_url: string }>(upload.body).upload_url;
  throwIfCancelled(token);

  const request: Record<string, unknown> = {
    audio_url: uploadUrl,
    speaker_labels: true,
    punctuate: true,
    format_text: true,
  };
  if (job.language && job.language !== 'auto') request.language_code = baseLanguage(job.language);
  else request.language_detection = true;
  const created = await sendRespectingRateLimits(
    () => httpRequest('POST', serviceUrl(base, '/v2/transcript'), { authorization: key, 'Content-Type': 'application/json' }, JSON.stringify(request)),
    waiting,
    token,
    services,
  );
  if (created.status >= 300) throw refused(created);
  const id = textOf(readJson<AssemblyTranscript>(created.body).id);
  const pollUrl = serviceUrl(base, `/v2/transcript/${encodeURIComponent(id)}`);

  let percent = 10;
  for (let poll = 0, retries = 0; ; ) {
    throwIfCancelled(token);
    if (retries > 0) {
      await services.sleep(RETRY_WAITS_MS[retries - 1]);
      throwIfCancelled(token);
    } else {
      await services.sleep(poll < QUICK_POLLS ? QUICK_POLL_MS : SLOW_POLL_MS);
    }
    const answer = await httpRequest('GET', pollUrl, { authorization: key });
    if (worthRetrying(answer.status)) {
      if (retries === RETRY_WAITS_MS.length) throw refused(answer);
      retries++;
      progress('waiting', percent);
      continue;
    }
    retries = 0;
    if (answer.status >= 400) throw refused(answer);
    const transcript = readJson<AssemblyTranscript>(answer.body);
    if (transcript.status === 'error') throw new Error(`AssemblyAI: ${textOf(transcript.error)}`);
    if (transcript.status === 'completed') return resultOf(transcript, job);
    // An answer that is no transcript at all would otherwise be polled for ever.
    if (answer.status >= 300 && typeof transcript.status !== 'string') throw refused(answer);
    const detail = translate(transcript.status === 'queued' ? 'progress.queued' : 'progress.processing');
    percent = Math.min(95, 10 + 4 * poll);
    progress('transcribing', percent, detail);
    poll++;
  }
}
