import { mkdtempSync, readFileSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { beforeAll, describe, expect, it } from 'vitest';
import { installFakeHost } from '../core/test_host';
import { transcribeDeepgram } from './deepgram';
import { deepgramModel } from './deepgram_models';
import { AUDIO_LANGUAGES } from './job';
import { browserJob, closeServersAfterEach, localServices, progressRecorder, testJob, useSettings } from './testing/engine_fixtures';
import { loadEnglish } from '../core/testing/english';
import { startDeepgramService, type DeepgramServiceOptions } from './testing/fake_services';

beforeAll(loadEnglish);

const closeLater = closeServersAfterEach();

async function deepgramService(options: Partial<DeepgramServiceOptions> = {}) {
  const service = await startDeepgramService({ key: 'dg-key', ...options });
  closeLater(service);
  useSettings({ deepgramKey: ' dg-key ' });
  return service;
}

const audio = new Uint8Array([1, 2, 3]);
const job = (patch = {}) => browserJob(audio, { engine: 'deepgram', name: 'call.ogg', mime: 'audio/ogg', ...patch });
const BAD_KEY = 'Invalid service key. Check it in Settings → Engines.';

describe('Deepgram', () => {
  it.each([
    ['ko', 'model=nova-3&smart_format=true&punctuate=true&diarize=true&utterances=true&paragraphs=true&language=ko'],
    ['de-AT', 'model=nova-3&smart_format=true&punctuate=true&diarize=true&utterances=true&paragraphs=true&language=de'],
    ['auto', 'model=nova-3&smart_format=true&punctuate=true&diarize=true&utterances=true&paragraphs=true&detect_language=true'],
    ['', 'model=nova-3&smart_format=true&punctuate=true&diarize=true&utterances=true&paragraphs=true&detect_language=true'],
  ])('a job in "%s" asks with %s', async (language, query) => {
    const service = await deepgramService();
    await transcribeDeepgram(job({ language }), () => {}, localServices(service.url));
    expect(service.requests[0].query.toString()).toBe(query);
    expect(service.requests[0].path).toBe('/v1/listen');
  });

  it('sends Hebrew, Persian, Serbian, Slovenian, Croatian and Arabic to nova-3, which serves them', async () => {
    const service = await deepgramService();
    for (const language of ['he', 'fa', 'sr', 'sl', 'hr', 'ar']) {
      const result = await transcribeDeepgram(job({ language }), () => {}, localServices(service.url));
      expect(result.segments, language).toHaveLength(1);
    }
    expect(new Set(service.requests.map((request) => request.query.get('model')))).toEqual(new Set(['nova-3']));
  });

  it('waits as long as a 429 answer\'s Retry-After asks and sends the file again; a cancel during the wait stops it', async () => {
    const tooMany = { status: 429, json: { err_code: 'TOO_MANY_REQUESTS' }, headers: { 'Retry-After': '12' } };
    const service = await deepgramService({ refuseCall: (index) => (index < 2 ? tooMany : undefined) });
    const { reports, progress } = progressRecorder();
    const services = localServices(service.url);
    const result = await transcribeDeepgram(job({ language: 'en' }), progress, services);
    expect(services.waits).toEqual([12000, 12000]);
    expect(service.requests).toHaveLength(3);
    expect(reports.filter(([status]) => status === 'waiting')).toEqual(Array(2).fill(['waiting', 30, 'free plan limit: retrying in 12 s']));
    expect(result.engine).toBe('Deepgram');

    const busy = await deepgramService({ refuseCall: () => tooMany });
    const token = { cancelled: false };
    const cancelling = localServices(busy.url, () => (token.cancelled = true));
    await expect(transcribeDeepgram(job({ language: 'en' }), () => {}, cancelling, token)).rejects.toThrow('cancelled');
    expect(busy.requests).toHaveLength(1);
  });

  it('has a model for every language a job can be set to', () => {
    for (const language of AUDIO_LANGUAGES) expect(deepgramModel(language), language).toBeDefined();
  });

  it('fails before uploading anything for a language no Deepgram model serves', async () => {
    const service = await deepgramService();
    const { reports, progress } = progressRecorder();
    await expect(transcribeDeepgram(job({ language: 'sw' }), progress, localServices(service.url))).rejects.toThrow(
      'Deepgram cannot transcribe Swahili: choose another language or engine.',
    );
    expect(service.requests).toHaveLength(0);
    expect(reports).toEqual([]);
  });

  it('labels speakers by letter, wrapping after Z, and takes the detected language and duration', async () => {
    const service = await deepgramService({
      result: () => ({
        metadata: { duration: 30.5 },
        results: {
          channels: [{ detected_language: 'it', alternatives: [{ transcript: 'whole' }] }],
          utterances: [
            { start: 0, end: 1, transcript: 'Uno.', speaker: 0, words: [{ word: 'uno', punctuated_word: 'Uno.', start: 0.1, end: 0.6, speaker: 0 }] },
            { start: 1, end: 2, transcript: 'Due.', speaker: 2 },
            { start: 2, end: 3, transcript: 'Tre.', speaker: 26 },
          ],
        },
      }),
    });
    const { reports, progress } = progressRecorder();
    const result = await transcribeDeepgram(job(), progress, localServices(service.url));
    expect(result.segments.map((segment) => [segment.start, segment.end, segment.text, segment.speaker])).toEqual([
      [0, 1, 'Uno.', 'A'],
      [1, 2, 'Due.', 'C'],
      [2, 3, 'Tre.', 'A'],
    ]);
    expect(result.segments[0].words).toEqual([{ start: 0.1, end: 0.6, text: 'Uno.' }]);
    expect(result.segments[1]).not.toHaveProperty('words');
    expect(result).toMatchObject({ duration: 30.5, engine: 'Deepgram', language: 'it' });
    expect(reports).toEqual([
      ['uploading', 30, 'call.ogg'],
      ['transcribing', 100, undefined],
    ]);
    expect(service.requests[0].headers).toMatchObject({ authorization: 'Token dg-key', 'content-type': 'audio/ogg' });
    expect(service.requests[0].body).toEqual(Buffer.from(audio));
  });

  it('without utterances uses the first channel transcript as speaker A, and the job language', async () => {
    const service = await deepgramService({
      result: () => ({ metadata: { duration: 4 }, results: { channels: [{ alternatives: [{ transcript: 'Hello.' }] }] } }),
    });
    const result = await transcribeDeepgram(job({ language: 'en', mime: 'application/octet-stream' }), () => {}, localServices(service.url));
    expect(result.segments).toEqual([{ id: expect.any(String), start: 0, end: 4, text: 'Hello.', speaker: 'A' }]);
    expect(result.language).toBe('en');
    expect(service.requests[0].headers['content-type']).toBe('audio/*');
  });

  it.each([
    ['a wrong key', 'wrong', undefined, BAD_KEY],
    ['a 403 answer', 'dg-key', { status: 403, text: 'no access' }, BAD_KEY],
    ['a 402 answer', 'dg-key', { status: 402, text: `${'p'.repeat(310)}` }, `Deepgram 402: ${'p'.repeat(300)}`],
  ] as const)('fails on %s with the message users see', async (_case, key, refuse, message) => {
    const service = await deepgramService({ refuse });
    useSettings({ deepgramKey: key });
    await expect(transcribeDeepgram(job(), () => {}, localServices(service.url))).rejects.toMatchObject({ message });
  });

  it('in the desktop app lets the host send the file from disk', async () => {
    const service = await deepgramService();
    const folder = mkdtempSync(join(tmpdir(), 'qmr-deepgram-'));
    const path = join(folder, 'call.ogg');
    writeFileSync(path, audio);
    const host = installFakeHost({
      commands: {
        http_upload_file: async (args) => {
          const headers = Object.fromEntries(args.headers as [string, string][]);
          const response = await fetch(args.url as string, {
            method: args.method as string,
            headers,
            body: readFileSync(args.path as string),
          });
          return { status: response.status, body: await response.text() };
        },
      },
    });
    try {
      const result = await transcribeDeepgram(testJob({ engine: 'deepgram', path, mime: 'audio/ogg' }), () => {}, localServices(service.url));
      expect(host.calls.map((call) => call.name)).toEqual(['http_upload_file']);
      expect(host.calls[0].args).toMatchObject({ method: 'POST', path });
      expect(service.requests[0].body).toEqual(Buffer.from(audio));
      expect(result.segments[0]).toMatchObject({ text: 'Hello there.', speaker: 'A' });
    } finally {
      host.remove();
    }
  });
});
