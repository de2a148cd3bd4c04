import { beforeAll, describe, expect, it } from 'vitest';
import { transcribeAssemblyAi } from './assemblyai';
import { browserJob, closeServersAfterEach, localServices, progressRecorder, useSettings } from './testing/engine_fixtures';
import { loadEnglish } from '../core/testing/english';
import { startAssemblyAiService, type Answer, type AssemblyAiServiceOptions } from './testing/fake_services';

beforeAll(loadEnglish);

const closeLater = closeServersAfterEach();

async function assemblyService(options: Partial<AssemblyAiServiceOptions> = {}) {
  const service = await startAssemblyAiService({ key: 'aai-key', ...options });
  closeLater(service);
  useSettings({ assemblyaiKey: ' aai-key ' });
  return service;
}

const audio = new Uint8Array([9, 8, 7, 6, 5]);
const job = (language = 'auto') => browserJob(audio, { engine: 'assemblyai', name: 'meeting.m4a', mime: 'audio/mp4', language });

describe('AssemblyAI', () => {
  it('uploads the file, asks for a transcript with speakers and polls until it is completed', async () => {
    const service = await assemblyService({
      statuses: ['queued', 'processing', 'processing', 'processing', 'processing', 'processing', 'completed'],
      result: {
        language_code: 'en_us',
        audio_duration: 12,
        text: 'Hello. Hi there.',
        utterances: [
          { start: 250, end: 1500, text: ' Hello. ', speaker: 'A', confidence: 0.9, words: [] },
          {
            start: 1600,
            end: 12000,
            text: 'Hi there.',
            speaker: 'B',
            confidence: 0.9,
            words: [
              { text: 'Hi', start: 1600, end: 1900, confidence: 0.9, speaker: 'B' },
              { text: 'there.', start: 2000, end: 2400, confidence: 0.9, speaker: 'B' },
            ],
          },
        ],
      },
    });
    const { reports, progress } = progressRecorder();
    const services = localServices(service.url);
    const result = await transcribeAssemblyAi(job(), progress, { cancelled: false }, services);

    const [upload] = service.requests;
    expect([upload.method, upload.path, upload.headers.authorization, upload.headers['content-type']]).toEqual([
      'POST',
      '/v2/upload',
      'aai-key',
      'application/octet-stream',
    ]);
    expect(upload.body).toEqual(Buffer.from(audio));
    expect(result.segments[1].words).toEqual([
      { start: 1.6, end: 1.9, text: 'Hi' },
      { start: 2, end: 2.4, text: 'there.' },
    ]);
    expect(service.transcriptRequests).toEqual([
      {
        audio_url: `${service.url}/cdn/upload/1`,
        speaker_labels: true,
        punctuate: true,
        format_text: true,
        language_detection: true,
      },
    ]);
    expect(services.waits).toEqual([3000, 3000, 3000, 3000, 3000, 6000, 6000]);
    expect(reports).toEqual([
      ['uploading', 0, 'meeting.m4a'],
      ['transcribing', 10, 'queued on the service'],
      ['transcribing', 14, 'processing on the service'],
      ['transcribing', 18, 'processing on the service'],
      ['transcribing', 22, 'processing on the service'],
      ['transcribing', 26, 'processing on the service'],
      ['transcribing', 30, 'processing on the service'],
    ]);
    expect(result).toEqual({
      segments: [
        { id: expect.any(String), start: 0.25, end: 1.5, text: 'Hello.', speaker: 'A' },
        { id: expect.any(String), start: 1.6, end: 12, text: 'Hi there.', speaker: 'B', words: expect.any(Array) },
      ],
      duration: 12,
      engine: 'AssemblyAI',
      language: 'en_us',
    });
  });

  it('sends the base language when one is chosen, and labels a text without utterances as speaker A', async () => {
    const service = await assemblyService({ statuses: ['completed'], result: { text: 'Olá.', audio_duration: 3.5, utterances: null } });
    const result = await transcribeAssemblyAi(job('pt-BR'), () => {}, { cancelled: false }, localServices(service.url));
    expect(service.transcriptRequests[0]).toMatchObject({ language_code: 'pt' });
    expect(service.transcriptRequests[0]).not.toHaveProperty('language_detection');
    expect(result).toMatchObject({
      segments: [{ start: 0, end: 3.5, text: 'Olá.', speaker: 'A' }],
      duration: 3.5,
      language: 'pt-BR',
    });
  });

  it('a 403 answer to the upload fails with the service message, not the key message', async () => {
    const service = await assemblyService({ uploadAnswer: { status: 403, json: { error: 'Your account is disabled' } } });
    await expect(transcribeAssemblyAi(job(), () => {}, { cancelled: false }, localServices(service.url))).rejects.toMatchObject({ message: 'AssemblyAI 403: {"error":"Your account is disabled"}' });
  });

  it('a refused key fails with the key message', async () => {
    const service = await assemblyService();
    useSettings({ assemblyaiKey: 'wrong' });
    await expect(transcribeAssemblyAi(job(), () => {}, { cancelled: false }, localServices(service.url))).rejects.toMatchObject({ message: 'Invalid service key. Check it in Settings → Engines.' });
  });

  it('a transcript that ends in "error" fails with the service message', async () => {
    const service = await assemblyService({ statuses: ['processing', 'error'], error: 'File does not appear to contain audio.' });
    await expect(transcribeAssemblyAi(job(), () => {}, { cancelled: false }, localServices(service.url))).rejects.toMatchObject({ message: 'AssemblyAI: File does not appear to contain audio.' });
  });

  it('a refused poll that is no transcript ends the run instead of polling for ever', async () => {
    const service = await assemblyService({ pollAnswer: { status: 404, json: { error: 'Transcript not found' } } });
    await expect(transcribeAssemblyAi(job(), () => {}, { cancelled: false }, localServices(service.url))).rejects.toMatchObject({ message: 'AssemblyAI 404: {"error":"Transcript not found"}' });
  });

  it('asks again after growing waits when a poll meets a busy or failing service, and goes on', async () => {
    const busy: Answer = { status: 429, json: { error: 'Too many requests' } };
    const down: Answer = { status: 503, text: '<html><body>Service Unavailable</body></html>' };
    const service = await assemblyService({
      statuses: ['processing', 'completed'],
      result: { text: 'Done.', audio_duration: 2 },
      pollHiccups: [busy, down, { status: 502, text: 'Bad Gateway' }],
    });
    const { reports, progress } = progressRecorder();
    const services = localServices(service.url);
    const result = await transcribeAssemblyAi(job(), progress, { cancelled: false }, services);
    expect(result.segments.map((segment) => segment.text)).toEqual(['Done.']);
    expect(services.waits).toEqual([3000, 5000, 10000, 20000, 3000]);
    expect(reports.slice(1)).toEqual([
      ['waiting', 10, undefined],
      ['waiting', 10, undefined],
      ['waiting', 10, undefined],
      ['transcribing', 10, 'processing on the service'],
    ]);
  });

  it('gives up after eight busy answers in a row, and at once on another refusal', async () => {
    const down: Answer = { status: 500, json: { error: 'Internal error' } };
    const failing = await assemblyService({ pollAnswer: down });
    const services = localServices(failing.url);
    await expect(transcribeAssemblyAi(job(), () => {}, { cancelled: false }, services)).rejects.toMatchObject({
      message: 'AssemblyAI 500: {"error":"Internal error"}',
    });
    expect(services.waits).toEqual([3000, 5000, 10000, 20000, 40000, 40000, 40000, 40000, 40000]);

    const gone = await assemblyService({ pollHiccups: [{ status: 410, json: { error: 'Gone' } }] });
    await expect(transcribeAssemblyAi(job(), () => {}, { cancelled: false }, localServices(gone.url))).rejects.toMatchObject({
      message: 'AssemblyAI 410: {"error":"Gone"}',
    });
  });

  it('a cancel during a wait after a busy answer sends no further poll', async () => {
    const service = await assemblyService({ pollAnswer: { status: 503, text: 'busy' } });
    const token = { cancelled: false };
    const services = localServices(service.url, (ms) => {
      if (ms === 10000) token.cancelled = true;
    });
    await expect(transcribeAssemblyAi(job(), () => {}, token, services)).rejects.toThrow(/^cancelled$/);
    expect(service.requests.filter((request) => request.method === 'GET')).toHaveLength(2);
  });

  it('a cancel is noticed before the next poll', async () => {
    const service = await assemblyService({ statuses: ['processing'] });
    const token = { cancelled: false };
    const services = localServices(service.url, () => {
      if (services.waits.length === 3) token.cancelled = true;
    });
    await expect(transcribeAssemblyAi(job(), () => {}, token, services)).rejects.toThrow(/^cancelled$/);
    expect(service.requests.filter((request) => request.method === 'GET')).toHaveLength(3);
  });
});
