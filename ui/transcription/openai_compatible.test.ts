import { execFileSync } from 'node:child_process';
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { beforeAll, describe, expect, it, vi } from 'vitest';
import { floatCopy } from '../core/audio_pieces';
import { transcribeOpenAiCompatible } from './openai_compatible';
import {
  browserJob,
  closeServersAfterEach,
  jsonReaderMessage,
  localServices,
  progressRecorder,
  testJob,
  toneWithGaps,
  useSettings,
} from './testing/engine_fixtures';
import { loadEnglish } from '../core/testing/english';
import { audioSeconds, startOpenAiService, type Answer, type OpenAiServiceOptions } from './testing/fake_services';

beforeAll(loadEnglish);

const closeLater = closeServersAfterEach();

async function groqService(options: OpenAiServiceOptions = {}) {
  const service = await startOpenAiService({ key: 'gsk_test', ...options });
  closeLater(service);
  useSettings({ groqKey: '  gsk_test  ' });
  return service;
}

/** The 16-bit samples ffmpeg reads from a FLAC file, as little-endian bytes. */
function decodedFlac(bytes: Buffer): Buffer {
  const dir = mkdtempSync(join(tmpdir(), 'qmr-flac-'));
  try {
    writeFileSync(join(dir, 'piece.flac'), bytes);
    return execFileSync('ffmpeg', ['-v', 'error', '-i', join(dir, 'piece.flac'), '-f', 's16le', '-'], { maxBuffer: 1 << 26 });
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
}

/** A voice-like tone that rises and falls, with a pause every 30 s. */
function speechLikeSamples(seconds: number): Float32Array {
  const samples = new Float32Array(seconds * 16000);
  for (let i = 0; i < samples.length; i++) {
    const t = i / 16000;
    const envelope = t % 30 < 27 ? 0.3 * (1 + Math.sin(2 * Math.PI * 3 * t)) : 0;
    samples[i] = envelope * (Math.sin(2 * Math.PI * 140 * t) + 0.4 * Math.sin(2 * Math.PI * 420 * t));
  }
  return samples;
}

const fieldNames = (fields: [string, string][]) => fields.map(([name]) => name);
const BAD_KEY = 'Invalid service key. Check it in Settings → Engines.';

describe('OpenAI-compatible engines', () => {
  it('send 25 minutes as three pieces cut near 10 and 20 minutes, with prompts and offset times', async () => {
    const service = await groqService();
    const { reports, progress } = progressRecorder();
    const samples = toneWithGaps(1500, [605, 1195]);
    const result = await transcribeOpenAiCompatible(testJob(), samples, progress, { cancelled: false }, localServices(service.url));

    expect(service.calls).toHaveLength(3);
    for (const request of service.requests) {
      expect(request.method).toBe('POST');
      expect(request.path).toBe('/openai/v1/audio/transcriptions');
      expect(request.headers.authorization).toBe('Bearer gsk_test');
    }
    expect(service.calls.map((call) => [call.file.name, call.file.type])).toEqual([
      ['audio.flac', 'audio/flac'],
      ['audio.flac', 'audio/flac'],
      ['audio.flac', 'audio/flac'],
    ]);
    expect(service.calls[0].fields).toEqual([
      ['model', 'whisper-large-v3-turbo'],
      ['response_format', 'verbose_json'],
      ['temperature', '0'],
      ['timestamp_granularities[]', 'segment'],
      ['timestamp_granularities[]', 'word'],
    ]);
    expect(fieldNames(service.calls[1].fields)).toEqual([
      'model',
      'response_format',
      'temperature',
      'timestamp_granularities[]',
      'timestamp_granularities[]',
      'prompt',
    ]);
    expect(service.calls[1].fields[5][1]).toBe('Piece 1 begins. Piece 1 ends.');
    expect(service.calls[2].fields[5][1]).toBe('Piece 2 begins. Piece 2 ends.');
    // Words come back without punctuation; fitted onto the text, they spell it, offset like the segments.
    expect(result.segments[2].words!.map((word) => [word.text, word.start])).toEqual([
      ['Piece', 605.125],
      ['2', 605.125 + (900.1875 - 605.125) / 3],
      ['begins.', 605.125 + ((900.1875 - 605.125) * 2) / 3],
    ]);

    expect(result.segments.map((segment) => segment.start)).toEqual([0, 302.5625, 605.125, 900.1875, 1195.25, 1347.625]);
    expect(result.segments.at(-1)!.end).toBeCloseTo(1500);
    expect(result.segments[2].text).toBe('Piece 2 begins.');
    expect(result).toMatchObject({ duration: 1500, engine: 'Groq Whisper large-v3-turbo', language: 'en' });
    expect(reports).toEqual([
      ['uploading', 0, 'part 1 of 3'],
      ['transcribing', (1 / 3) * 100, 'part 2 of 3'],
      ['transcribing', (2 / 3) * 100, 'part 3 of 3'],
      ['transcribing', 100, undefined],
    ]);
  }, 60_000);

  it.each([
    ['it', 'it', 'it'],
    ['pt-BR', 'pt', 'pt-BR'],
  ])('a job in %s sends the language %s and keeps its own language', async (language, sent, kept) => {
    const service = await groqService();
    const result = await transcribeOpenAiCompatible(
      testJob({ language }),
      toneWithGaps(2),
      () => {},
      { cancelled: false },
      localServices(service.url),
    );
    expect(service.calls[0].fields.find(([name]) => name === 'language')).toEqual(['language', sent]);
    expect(result.language).toBe(kept);
  });

  it('sends the same bytes for the 16-bit samples as for their floats', async () => {
    // Loud noise with a quiet stretch near each nominal cut, so the cuts have something to find.
    const samples = new Int16Array(1500 * 16000);
    let state = 7;
    for (let i = 0; i < samples.length; i++) samples[i] = ((state = (state * 1103515245 + 12345) >>> 0) >>> 16) - 32768;
    samples.fill(3, 598 * 16000, 598 * 16000 + 6000);
    samples.fill(-1, 1210 * 16000, 1210 * 16000 + 4000);
    const random = vi.spyOn(Math, 'random').mockReturnValue(0.25);
    // One service per run: its answers, and so the next piece's prompt, follow its own call count.
    const bodies: Buffer[][] = [];
    try {
      for (const form of [samples, floatCopy(samples)]) {
        const service = await groqService();
        await transcribeOpenAiCompatible(testJob(), form, () => undefined, { cancelled: false }, localServices(service.url));
        bodies.push(service.requests.map((request) => request.body));
      }
    } finally {
      random.mockRestore();
    }
    expect(bodies[0]).toHaveLength(3);
    expect(bodies[0].every((body, i) => body.equals(bodies[1][i]))).toBe(true);
  }, 60_000);

  it('sends only the last 400 characters of the previous text as the prompt', async () => {
    const long = `${'x'.repeat(100)}${'y'.repeat(400)}`;
    const service = await groqService({
      respond: (_call, index) => (index === 0 ? { status: 200, json: { text: `  ${long}  `, segments: [] } } : undefined),
    });
    await transcribeOpenAiCompatible(testJob(), toneWithGaps(700, [600]), () => {}, { cancelled: false }, localServices(service.url));
    expect(service.calls[1].fields.at(-1)).toEqual(['prompt', 'y'.repeat(400)]);
  }, 30_000);

  it('a piece answered with text but no segments becomes one segment spanning the piece', async () => {
    const service = await groqService({ respond: () => ({ status: 200, json: { text: ' Hello. ', language: 'en' } }) });
    const result = await transcribeOpenAiCompatible(testJob(), toneWithGaps(600), () => {}, { cancelled: false }, localServices(service.url));
    expect(result.segments).toEqual([{ id: expect.any(String), start: 0, end: 600, text: 'Hello.' }]);
  }, 30_000);

  it('waits 20, 40 and 60 seconds after three 429 answers and then succeeds', async () => {
    const tooMany: Answer = { status: 429, json: { error: { message: 'Rate limit reached', code: 'rate_limit_exceeded' } } };
    const service = await groqService({ respond: (_call, index) => (index < 3 ? tooMany : undefined) });
    const { reports, progress } = progressRecorder();
    const services = localServices(service.url);
    const result = await transcribeOpenAiCompatible(testJob(), toneWithGaps(2), progress, { cancelled: false }, services);
    expect(services.waits).toEqual([20000, 40000, 60000]);
    expect(reports.filter(([status]) => status === 'waiting')).toEqual([
      ['waiting', 0, 'free plan limit: retrying in 20 s'],
      ['waiting', 0, 'free plan limit: retrying in 40 s'],
      ['waiting', 0, 'free plan limit: retrying in 60 s'],
    ]);
    expect(service.calls).toHaveLength(4);
    expect(result.segments).toHaveLength(2);
  });

  it('gives up after the sixth wait with the seventh 429 answer', async () => {
    const service = await groqService({ respond: () => ({ status: 429, text: 'slow down' }) });
    const services = localServices(service.url);
    await expect(
      transcribeOpenAiCompatible(testJob(), toneWithGaps(2), () => {}, { cancelled: false }, services),
    ).rejects.toThrow(/^HTTP 429: slow down$/);
    expect(services.waits).toEqual([20000, 40000, 60000, 80000, 100000, 120000]);
  });

  it('a cancel during a rate-limit wait stops before the next request', async () => {
    const token = { cancelled: false };
    const service = await groqService({ respond: () => ({ status: 429, text: 'slow down' }) });
    const services = localServices(service.url, () => (token.cancelled = true));
    await expect(transcribeOpenAiCompatible(testJob(), toneWithGaps(2), () => {}, token, services)).rejects.toThrow(
      /^cancelled$/,
    );
    expect(service.calls).toHaveLength(1);
  });

  it.each<[string, Answer | undefined, string, string | RegExp]>([
    ['a wrong key', undefined, 'wrong', BAD_KEY],
    ['a 403 answer', { status: 403, text: 'forbidden' }, 'gsk_test', BAD_KEY],
    ['a 500 answer', { status: 500, text: 'e'.repeat(400) }, 'gsk_test', `HTTP 500: ${'e'.repeat(300)}`],
    ['an answer that is not JSON', { status: 200, text: '<html>' }, 'gsk_test', jsonReaderMessage('<html>')],
    ['a dropped connection', 'drop', 'gsk_test', /fetch failed/],
  ])('fails on %s with the message users see', async (_case, answer, key, message) => {
    const service = await groqService({ respond: () => answer });
    useSettings({ groqKey: key });
    const run = transcribeOpenAiCompatible(testJob(), toneWithGaps(2), () => {}, { cancelled: false }, localServices(service.url));
    if (typeof message === 'string') await expect(run).rejects.toMatchObject({ message });
    else await expect(run).rejects.toThrow(message);
  });

  it('a custom server gets its own address without trailing slashes, its model, and no key when none is set', async () => {
    const service = await startOpenAiService({ path: '/v1/audio/transcriptions', models: ['whisper-1', 'large-v3'] });
    closeLater(service);
    useSettings({ serverUrl: ` ${service.url}/v1/// `, serverKey: ' ', serverModel: '  ' });
    const job = testJob({ engine: 'server' });
    const first = await transcribeOpenAiCompatible(job, toneWithGaps(2), () => {}, { cancelled: false }, localServices('unused'));
    expect(service.requests[0].path).toBe('/v1/audio/transcriptions');
    expect(service.requests[0].headers.authorization).toBeUndefined();
    expect(service.calls[0].fields[0]).toEqual(['model', 'whisper-1']);
    expect(first.engine).toBe('Whisper server (whisper-1)');

    useSettings({ serverUrl: `${service.url}/v1`, serverModel: ' large-v3 ' });
    const second = await transcribeOpenAiCompatible(job, toneWithGaps(2), () => {}, { cancelled: false }, localServices('unused'));
    expect(service.calls[1].fields[0]).toEqual(['model', 'large-v3']);
    expect(second.engine).toBe('Whisper server (large-v3)');
  });

  it('a custom server is not asked for word times, and its words are kept when its answer has them', async () => {
    // whisper.cpp's server answers with words inside each segment, each with its leading blank.
    const service = await startOpenAiService({
      path: '/v1/audio/transcriptions',
      respond: () => ({
        status: 200,
        json: {
          text: ' Hello, world.',
          segments: [{ start: 0, end: 1.5, text: ' Hello, world.', words: [{ word: ' Hello,', start: 0.1, end: 0.6 }, { word: ' world.', start: 0.7, end: 1.4 }] }],
        },
      }),
    });
    closeLater(service);
    useSettings({ serverUrl: `${service.url}/v1`, serverModel: 'whisper-1' });
    const result = await transcribeOpenAiCompatible(testJob({ engine: 'server' }), toneWithGaps(2), () => {}, { cancelled: false }, localServices('unused'));
    expect(service.calls[0].fields.filter(([name]) => name === 'timestamp_granularities[]')).toEqual([['timestamp_granularities[]', 'segment']]);
    expect(result.segments[0].words).toEqual([
      { start: 0.1, end: 0.6, text: 'Hello,' },
      { start: 0.7, end: 1.4, text: 'world.' },
    ]);
  });

  it('takes whisper.cpp’s answer: tokens joined into words, and times kept inside each piece', async () => {
    // Shaped as whisper-server answers verbose_json: a word per token, a language name, and the last
    // segment timed to the end of its 30-s window, past the end of the audio it was sent.
    const service = closeLater(
      await startOpenAiService({
        path: '/v1/audio/transcriptions',
        respond: (call) => {
          const seconds = audioSeconds(call.file.bytes)!;
          const token = (word: string, start: number, end: number) => ({ word, start, end, t_dtw: -1, probability: 0.9 });
          return {
            status: 200,
            json: {
              task: 'transcribe',
              language: 'english',
              duration: seconds,
              text: ' The committee met.\n Thanks.\n',
              segments: [
                {
                  id: 0,
                  text: ' The committee met.',
                  start: 0,
                  end: 2,
                  tokens: [383, 5583, 660, 1138, 13],
                  words: [token(' The', 0, 0.3), token(' commit', 0.3, 0.8), token('tee', 0.8, 1.2), token(' met', 1.2, 1.9), token('.', 1.9, 2)],
                },
                { id: 1, text: ' Thanks.', start: seconds - 1, end: seconds + 25, tokens: [6930, 13], words: [token(' Thanks', seconds - 1, seconds + 25)] },
              ],
            },
          };
        },
      }),
    );
    useSettings({ serverUrl: `${service.url}/v1` });
    const result = await transcribeOpenAiCompatible(
      testJob({ engine: 'server', language: 'auto' }),
      toneWithGaps(700, [600]),
      () => {},
      { cancelled: false },
      localServices('unused'),
    );
    const cut = result.segments[2].start;
    expect(result.language).toBe('en');
    expect(result.segments.map((segment) => [segment.start, segment.end, segment.text])).toEqual([
      [0, 2, 'The committee met.'],
      [cut - 1, cut, 'Thanks.'],
      [cut, cut + 2, 'The committee met.'],
      [700 - 1, 700, 'Thanks.'],
    ]);
    expect(result.segments[0].words).toEqual([
      { start: 0, end: 0.3, text: 'The' },
      { start: 0.3, end: 1.2, text: 'committee' },
      { start: 1.2, end: 1.9, text: 'met.' },
    ]);
    expect(result.segments[3].words).toEqual([{ start: 699, end: 700, text: 'Thanks.' }]);
  }, 30_000);

  it('sends Groq and a FLAC server the same samples as FLAC that a WAV server gets as WAV', async () => {
    const wavServer = closeLater(await startOpenAiService({ path: '/v1/audio/transcriptions' }));
    const flacServer = closeLater(await startOpenAiService({ path: '/v1/audio/transcriptions' }));
    const groq = await groqService();
    const samples = speechLikeSamples(1300);
    const run = (engine: string) =>
      transcribeOpenAiCompatible(testJob({ engine }), samples, () => undefined, { cancelled: false }, localServices(groq.url));
    useSettings({ groqKey: 'gsk_test', serverUrl: `${wavServer.url}/v1` });
    await run('server');
    useSettings({ groqKey: 'gsk_test', serverUrl: `${flacServer.url}/v1`, serverUploadFormat: 'flac' });
    await run('server');
    await run('groq');

    const wavPieces = wavServer.calls.map((call) => call.file.bytes.subarray(44));
    expect(wavServer.calls.map((call) => call.file.name)).toEqual(['audio.wav', 'audio.wav', 'audio.wav']);
    for (const flacCalls of [flacServer.calls, groq.calls]) {
      expect(flacCalls.map((call) => [call.file.name, call.file.type])).toEqual(Array(3).fill(['audio.flac', 'audio/flac']));
      flacCalls.forEach((call, i) => {
        expect(decodedFlac(call.file.bytes).equals(wavPieces[i])).toBe(true);
        expect(call.file.bytes.length).toBeLessThan(0.6 * wavPieces[i].length);
      });
    }
  }, 120_000);

  describe('with several requests per file', () => {
    async function serverRun(requests: number, service: Awaited<ReturnType<typeof startOpenAiService>>, seconds = 3000) {
      useSettings({ serverUrl: `${service.url}/v1`, serverRequests: requests });
      const { reports, progress } = progressRecorder();
      const gaps = Array.from({ length: seconds / 600 - 1 }, (_, i) => 600 * (i + 1) + 5);
      const result = await transcribeOpenAiCompatible(
        testJob({ engine: 'server' }),
        toneWithGaps(seconds, gaps),
        progress,
        { cancelled: false },
        localServices('unused'),
      );
      return { result, reports };
    }

    it('keeps that many in flight, sends no prompts and puts the pieces back in order', async () => {
      const service = closeLater(await startOpenAiService({ path: '/v1/audio/transcriptions', answerAfterMs: 300 }));
      const { result, reports } = await serverRun(3, service);
      // 50 minutes in 3 lanes: two full rounds of pieces rather than a round of 3 and one of 2.
      expect(service.calls).toHaveLength(6);
      expect(service.mostBusy()).toBe(3);
      expect(service.calls.every((call) => !fieldNames(call.fields).includes('prompt'))).toBe(true);
      const starts = result.segments.map((segment) => segment.start);
      expect(starts).toEqual([...starts].sort((a, b) => a - b));
      expect(result.segments).toHaveLength(12);
      const percents = reports.map(([, percent]) => percent);
      expect(percents).toEqual([...percents].sort((a, b) => a - b));
      expect(reports.at(-1)).toEqual(['transcribing', 100, undefined]);
    }, 120_000);

    it('waits as long as Retry-After says when the server is full, and never has more than the limit open', async () => {
      const service = closeLater(
        await startOpenAiService({ path: '/v1/audio/transcriptions', answerAfterMs: 200, capacity: { calls: 2, retryAfter: '3' } }),
      );
      useSettings({ serverUrl: `${service.url}/v1`, serverRequests: 4 });
      const services = localServices('unused', () => new Promise((resolve) => setTimeout(resolve, 250)));
      const samples = toneWithGaps(2400, [605, 1205, 1805]);
      const result = await transcribeOpenAiCompatible(testJob({ engine: 'server' }), samples, () => undefined, { cancelled: false }, services);
      expect(service.calls).toHaveLength(4);
      expect(service.mostBusy()).toBe(2);
      expect(service.mostOpen()).toBeLessThanOrEqual(4);
      expect(services.waits.length).toBeGreaterThan(0);
      expect(new Set(services.waits)).toEqual(new Set([3000]));
      expect(result.segments).toHaveLength(8);
    }, 120_000);
  });

  it('OpenAI gets its own path, key and model', async () => {
    const service = await startOpenAiService({ path: '/v1/audio/transcriptions', key: 'sk-test' });
    closeLater(service);
    useSettings({ openaiKey: 'sk-test' });
    const result = await transcribeOpenAiCompatible(
      testJob({ engine: 'openai' }),
      toneWithGaps(2),
      () => {},
      { cancelled: false },
      localServices(service.url),
    );
    expect(service.calls[0].fields[0]).toEqual(['model', 'whisper-1']);
    expect(result.engine).toBe('OpenAI Whisper');
  });

  describe('without samples', () => {
    it('sends the whole file under its own name and type, timed by the service', async () => {
      const service = await groqService({ respond: () => ({ status: 200, json: { text: 'Hi.', duration: 7.5 } }) });
      const bytes = new Uint8Array([1, 2, 3, 4]);
      const result = await transcribeOpenAiCompatible(
        browserJob(bytes, { name: 'memo.amr', mime: 'audio/amr' }),
        null,
        () => {},
        { cancelled: false },
        localServices(service.url),
      );
      expect(service.calls[0].file).toEqual({ name: 'memo.amr', type: 'audio/amr', bytes: Buffer.from(bytes) });
      expect(result.segments).toEqual([{ id: expect.any(String), start: 0, end: 7.5, text: 'Hi.' }]);
      expect(result.duration).toBe(7.5);
    });

    it('refuses a file over 24 MiB, by its recorded size or by its bytes, before sending anything', async () => {
      const service = await groqService();
      const message = 'This format cannot be split here and the file is over 25 MB: install ffmpeg or use AssemblyAI or Deepgram.';
      const big = testJob({ size: 25165825, file: new File([new Uint8Array(1)], 'talk.mp3') });
      await expect(
        transcribeOpenAiCompatible(big, null, () => {}, { cancelled: false }, localServices(service.url)),
      ).rejects.toMatchObject({ message });
      const unknownSize = browserJob(new Uint8Array(25165825), { size: 0 });
      await expect(
        transcribeOpenAiCompatible(unknownSize, null, () => {}, { cancelled: false }, localServices(service.url)),
      ).rejects.toMatchObject({ message });
      expect(service.requests).toHaveLength(0);
    });
  });
});

describe('translating into English', () => {
  it.each([
    ['groq', { groqKey: 'k' }, '', '/openai/v1/audio/translations', 'whisper-large-v3', 'Groq Whisper large-v3 → English'],
    ['openai', { openaiKey: 'k' }, '', '/v1/audio/translations', 'whisper-1', 'OpenAI Whisper → English'],
    ['server', { serverModel: 'large-v3' }, '/v1', '/v1/audio/translations', 'large-v3', 'Whisper server (large-v3) → English'],
  ])('%s asks its translations endpoint, with prompts and without a language', async (engine, keys, base, path, model, name) => {
    const service = await startOpenAiService({ path, models: [model] });
    closeLater(service);
    useSettings({ ...keys, serverUrl: `${service.url}${base}` });
    const job = testJob({ engine, language: 'de', task: 'translate' });
    const result = await transcribeOpenAiCompatible(job, toneWithGaps(700, [600]), () => {}, { cancelled: false }, localServices(service.url));

    expect(service.requests.map((request) => request.path)).toEqual([path, path]);
    expect(service.calls[0].fields).toEqual([['model', model], ['response_format', 'verbose_json'], ['temperature', '0']]);
    expect(service.calls[1].fields.at(-1)).toEqual(['prompt', 'Piece 1 begins. Piece 1 ends.']);
    expect(result).toMatchObject({ engine: name, language: 'en', sourceLanguage: 'de' });
  });

  it.each([
    ['names the language of its English text', 'english', undefined],
    ['names the language it heard', 'italian', 'it'],
  ])('without a given language, a service that %s', async (_, reported, source) => {
    const service = await groqService({ path: '/openai/v1/audio/translations', language: reported });
    const result = await transcribeOpenAiCompatible(
      testJob({ task: 'translate' }),
      toneWithGaps(2),
      () => {},
      { cancelled: false },
      localServices(service.url),
    );
    expect(result.language).toBe('en');
    expect(result.sourceLanguage).toBe(source);
  });
});
