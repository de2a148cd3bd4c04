/**
 * Deepgram: one request with the media file as it is; the answer holds the whole transcript, split
 * into utterances with numbered speakers.
 */
import { languageDisplayName, translate } from '../core/i18n';
import { currentSettings } from '../core/settings';
import type { Segment } from '../documents';
import { deepgramModel, type DeepgramModel } from './deepgram_models';
import { baseLanguage, makeSegment, settingText, type EngineResult } from './engines';
import { withAlignedWords, type TimedWord } from './word_alignment';
import type { Job } from './job';
import type { CancelToken, ProgressCallback } from './run_control';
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

interface DeepgramAnswer {
  metadata: { duration: number };
  results: {
    utterances: { start: number; end: number; transcript: string; speaker: number; words?: unknown }[];
    channels: { detected_language: string; alternatives: { transcript: string }[] }[];
  };
}

/** Speaker 0 is "A", 1 is "B", …; the letters start again after "Z". */
export function speakerLetter(speaker: number): string {
  return String.fromCharCode(65 + (((Math.trunc(speaker) % 26) + 26) % 26));
}

export function deepgramQuery(language: string, model: DeepgramModel): string {
  const query = new URLSearchParams([
    ['model', model],
    ['smart_format', 'true'],
    ['punctuate', 'true'],
    ['diarize', 'true'],
    ['utterances', 'true'],
    ['paragraphs', 'true'],
  ]);
  if (language === 'auto') query.append('detect_language', 'true');
  else query.append('language', language);
  return query.toString();
}

/** An utterance's words, in seconds; the punctuated form when smart formatting gave one. */
function deepgramWords(list: unknown): TimedWord[] {
  if (!Array.isArray(list)) return [];
  return list
    .filter((entry) => typeof entry?.start === 'number' && typeof entry?.end === 'number')
    .map((entry) => ({ start: entry.start, end: entry.end, text: textOf(entry.punctuated_word) || textOf(entry.word) }));
}

function resultOf(answer: Partial<DeepgramAnswer>, job: Job): EngineResult {
  const duration = numberOr(answer.metadata?.duration, 0);
  const utterances = Array.isArray(answer.results?.utterances) ? answer.results.utterances : [];
  let segments: Segment[] = utterances.map((utterance) =>
    withAlignedWords(
      makeSegment(
        numberOr(utterance?.start, 0),
        numberOr(utterance?.end, 0),
        textOf(utterance?.transcript),
        typeof utterance?.speaker === 'number' ? speakerLetter(utterance.speaker) : undefined,
      ),
      deepgramWords(utterance?.words),
    ),
  );
  const channel = answer.results?.channels?.[0];
  const whole = channel?.alternatives?.[0]?.transcript;
  if (segments.length === 0 && typeof whole === 'string') segments = [makeSegment(0, duration, whole, 'A')];
  return {
    segments,
    duration,
    engine: 'Deepgram',
    language: textOf(channel?.detected_language) || job.language,
  };
}

export async function transcribeDeepgram(
  job: Job,
  progress: ProgressCallback,
  services: ServiceContext = liveServices,
  token: CancelToken = { cancelled: false },
): Promise<EngineResult> {
  const key = settingText(currentSettings(), 'deepgramKey');
  const language = baseLanguage(job.language || 'auto');
  // A language no model serves would be refused after the whole file went up: say so before.
  const model = deepgramModel(language);
  if (!model) throw new Error(translate('err.deepgramLanguage', { lang: languageDisplayName(language) }));
  progress('uploading', 30, job.name);
  const url = `${serviceUrl(services.apiBase('deepgram'), '/v1/listen')}?${deepgramQuery(language, model)}`;
  const mime = job.mime.startsWith('audio') || job.mime.startsWith('video') ? job.mime : 'audio/*';

  const answer = await sendRespectingRateLimits(
    () => postMediaFile(url, { Authorization: `Token ${key}`, 'Content-Type': mime }, job),
    (seconds) => progress('waiting', 30, translate('progress.rateLimit', { s: seconds })),
    token,
    services,
  );
  if (answer.status === 401 || answer.status === 403) throw badKeyError();
  if (answer.status >= 300) throw new Error(`Deepgram ${answer.status}: ${bodyHead(answer.body)}`);
  const result = resultOf(readJson<DeepgramAnswer>(answer.body), job);
  progress('transcribing', 100);
  return result;
}
