/**
 * Fuzz tests of what the online engines make of the services' answers: damaged, reshaped and random
 * JSON, and odd statuses, handed over by a stand-in host so that thousands of answers take seconds.
 * Every answer must end in a clear error or a result the runner can build a transcript from.
 */
import { afterEach, beforeAll, describe, expect, it } from 'vitest';
import { installFakeHost, type FakeHost } from '../core/test_host';
import { damageText, integer, pick, randomJson, replaceSomewhere, seededRandom, type Random } from '../testing/fuzz';
import { transcribeAssemblyAi } from './assemblyai';
import { transcribeDeepgram } from './deepgram';
import type { EngineResult } from './engines';
import { transcribeOpenAiCompatible } from './openai_compatible';
import { localServices, testJob, toneWithGaps, useSettings } from './testing/engine_fixtures';
import { loadEnglish } from '../core/testing/english';

beforeAll(loadEnglish);

let host: FakeHost | undefined;
afterEach(() => host?.remove());

const DEEPGRAM_ANSWER = {
  metadata: { request_id: 'r', duration: 4.5, channels: 1 },
  results: {
    channels: [{ detected_language: 'en', alternatives: [{ transcript: 'Hello there.', confidence: 0.9 }] }],
    utterances: [
      { start: 0.5, end: 2, transcript: 'Hello', speaker: 0, channel: 0 },
      { start: 2, end: 4.5, transcript: 'there.', speaker: 1, channel: 0 },
    ],
  },
};
const ASSEMBLY_TRANSCRIPT = {
  id: 'tr-1',
  status: 'completed',
  text: 'Hello there.',
  audio_duration: 4,
  language_code: 'en_us',
  utterances: [
    { start: 500, end: 2000, text: 'Hello', speaker: 'A' },
    { start: 2000, end: 4000, text: 'there.', speaker: 'B' },
  ],
};
const VERBOSE_ANSWER = {
  task: 'transcribe',
  language: 'english',
  duration: 1,
  text: ' Hello there.',
  segments: [
    { id: 0, start: 0, end: 0.5, text: ' Hello' },
    { id: 1, start: 0.5, end: 1, text: ' there.' },
  ],
};
const KEYS = [
  'metadata', 'duration', 'results', 'channels', 'alternatives', 'transcript', 'detected_language', 'utterances',
  'start', 'end', 'speaker', 'text', 'status', 'error', 'audio_duration', 'language_code', 'upload_url', 'id',
  'language', 'segments',
];
const STATUSES = [200, 200, 200, 201, 204, 301, 400, 401, 403, 404, 429, 500, 502, 503];

/** One answer as the fuzzer shapes it from a valid one. */
function fuzzedAnswer(random: Random, valid: object, round: number): { status: number; body: string } {
  const text = JSON.stringify(valid);
  const body = [
    () => damageText(random, text),
    () => JSON.stringify(replaceSomewhere(random, valid, KEYS)),
    () => JSON.stringify(randomJson(random, 4, KEYS)),
    () => randomJsonText(random),
  ][round % 4]();
  return { status: round % 5 === 0 ? pick(random, STATUSES) : 200, body };
}

/** Text that is not JSON at all, as proxies and load balancers answer. */
function randomJsonText(random: Random): string {
  return pick(random, ['', '<html><body>Bad Gateway</body></html>', 'null', '"x"', '[]', '{}', 'upstream timeout']).slice(
    0,
    integer(random, 60),
  );
}

/** The first thing about a result that the runner could not use. */
function unusable(result: EngineResult): string | undefined {
  if (!Array.isArray(result.segments)) return 'segments';
  for (const segment of result.segments) {
    if (!Number.isFinite(segment.start) || !Number.isFinite(segment.end)) return 'segment times';
    if (typeof segment.text !== 'string' || typeof segment.id !== 'string') return 'segment text';
    if (segment.speaker !== undefined && (typeof segment.speaker !== 'string' || segment.speaker === '')) return 'speaker';
  }
  if (!Number.isFinite(result.duration)) return 'duration';
  if (typeof result.engine !== 'string' || typeof result.language !== 'string' || result.language === '') return 'language';
  return undefined;
}

/** Runs `rounds` fuzzed answers through one engine; answers the faults found. */
async function fuzz(rounds: number, seed: number, run: (random: Random, round: number) => Promise<EngineResult>): Promise<string[]> {
  const random = seededRandom(seed);
  const faults: string[] = [];
  const outcomes = { results: 0, errors: 0 };
  for (let round = 0; round < rounds; round++) {
    try {
      const fault = unusable(await run(random, round));
      if (fault) faults.push(`round ${round}: ${fault}`);
      outcomes.results++;
    } catch (error) {
      const clear = error instanceof Error && !(error instanceof TypeError) && !(error instanceof RangeError) && error.message !== '';
      if (!clear) faults.push(`round ${round}: ${String(error)}`);
      outcomes.errors++;
    } finally {
      host?.remove();
      host = undefined;
    }
  }
  expect(outcomes.results, 'some answers must give results').toBeGreaterThan(rounds / 10);
  expect(outcomes.errors, 'some answers must be refused').toBeGreaterThan(rounds / 10);
  return faults;
}

const noWait = localServices('https://service.invalid');
const desktopJob = (engine: string) => testJob({ engine, path: '/media/talk.mp3', mime: 'audio/mpeg' });

describe('the online engines on any answer', () => {
  it('Deepgram ends every answer in a clear error or a usable result', async () => {
    useSettings({ deepgramKey: 'dg' });
    const faults = await fuzz(600, 11, (random, round) => {
      const answer = fuzzedAnswer(random, DEEPGRAM_ANSWER, round);
      host = installFakeHost({ commands: { http_upload_file: () => answer } });
      return transcribeDeepgram(desktopJob('deepgram'), () => {}, noWait);
    });
    expect(faults.slice(0, 5)).toEqual([]);
  }, 30_000);

  it('AssemblyAI ends every upload, transcript request and poll answer in a clear error or a usable result', async () => {
    useSettings({ assemblyaiKey: 'aai' });
    const faults = await fuzz(600, 12, (random, round) => {
      const stage = round % 3;
      const upload = stage === 0 ? fuzzedAnswer(random, { upload_url: 'https://cdn/1' }, round) : { status: 200, body: '{"upload_url":"https://cdn/1"}' };
      const created = stage === 1 ? fuzzedAnswer(random, { id: 'tr-1', status: 'queued' }, round) : { status: 200, body: '{"id":"tr-1","status":"queued"}' };
      // After the fuzzed poll the service completes, so that a plausible "still working" answer ends.
      let polls = 0;
      const poll = () => (stage === 2 && polls++ === 0 ? fuzzedAnswer(random, ASSEMBLY_TRANSCRIPT, round) : { status: 200, body: JSON.stringify(ASSEMBLY_TRANSCRIPT) });
      host = installFakeHost({
        commands: {
          http_upload_file: () => upload,
          http_request: (args) => (args.method === 'POST' ? created : poll()),
        },
      });
      return transcribeAssemblyAi(desktopJob('assemblyai'), () => {}, { cancelled: false }, noWait);
    });
    expect(faults.slice(0, 5)).toEqual([]);
  }, 30_000);

  it('Groq ends every answer to a piece in a clear error or a usable result', async () => {
    useSettings({ groqKey: 'gsk' });
    const samples = toneWithGaps(1);
    const faults = await fuzz(400, 13, (random, round) => {
      const answer = fuzzedAnswer(random, VERBOSE_ANSWER, round);
      host = installFakeHost({ commands: { http_binary: () => answer } });
      return transcribeOpenAiCompatible(desktopJob('groq'), samples, () => {}, { cancelled: false }, noWait);
    });
    expect(faults.slice(0, 5)).toEqual([]);
  }, 30_000);
});
