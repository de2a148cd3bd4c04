/**
 * Unattended runs of the real app (QMR_SELFTEST…) against a local OpenAI-compatible service: the
 * file is decoded by the host, sent as 16 kHz WAV through the host's HTTP bridge, and the outcome
 * lands in the result file; the app ends by itself with 0 whatever the outcome.
 */
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterAll, afterEach, beforeAll, describe, expect, it } from 'vitest';
import { audioSeconds, startOpenAiService, type Answer, type TranscriptionCall } from '../ui/transcription/testing/fake_services';
import { converted, spokenWav } from './audio_fixtures';
import { runUnattended } from './unattended_run';

const SPOKEN = 'The committee met on Tuesday to review the budget.';
const GROQ_KEY = 'gsk_e2e_unattended';
const CONSENTED = { groq: '2025-01-02T03:04:05.678Z' };

/** What the service says it heard: the sentence, timed over the whole piece it was sent. */
function heard(call: TranscriptionCall): Answer {
  const seconds = audioSeconds(call.file.bytes) ?? 0;
  return {
    status: 200,
    json: {
      task: 'transcribe',
      language: 'english',
      duration: seconds,
      text: ` ${SPOKEN}`,
      segments: [{ id: 0, seek: 0, start: 0, end: seconds, text: ` ${SPOKEN}`, tokens: [], temperature: 0 }],
    },
  };
}

describe('unattended runs through the OpenAI-compatible engines', () => {
  let dir: string;
  let mp3: string;
  let seconds: number;
  let service: Awaited<ReturnType<typeof startOpenAiService>> | undefined;

  beforeAll(() => {
    dir = mkdtempSync(join(tmpdir(), 'qmr-unattended-'));
    const speech = spokenWav(dir, 'speech', SPOKEN);
    seconds = speech.seconds;
    // 44.1 kHz stereo MP3, so that the host really has to decode, mix down and resample.
    mp3 = converted(speech.path, join(dir, 'speech.mp3'), ['-ar', '44100', '-ac', '2', '-b:a', '96k']);
  });
  afterEach(async () => {
    await service?.close();
    service = undefined;
  });
  afterAll(() => rmSync(dir, { recursive: true, force: true }));

  it('transcribes with the user\'s own server named in settings.json and writes the result file', async () => {
    service = await startOpenAiService({ path: '/v1/audio/transcriptions', models: ['whisper-1'], respond: heard });
    const run = await runUnattended({
      input: mp3,
      engine: 'server',
      // Trailing slashes on the address are the user's habit; the engine drops them.
      settings: { serverUrl: `${service.url}/v1//`, serverModel: 'whisper-1' },
    });

    expect(run.code).toBe(0);
    expect(run.report).toMatchObject({ app: 'Quillmere', input: mp3, engine: 'server', outcome: 'done' });
    expect(run.report!.error).toBeUndefined();
    const transcript = run.report!.transcript!;
    expect(transcript.engine).toBe('Whisper server (whisper-1)');
    // The server names the language as Whisper does; the transcript keeps its code.
    expect(transcript.language).toBe('en');
    expect(transcript.segments.map((segment) => segment.text.trim())).toEqual([SPOKEN]);
    expect(transcript.duration).toBeCloseTo(seconds, 1);
    expect(run.report!.timings.statusSeconds.decoding).toBeGreaterThan(0);

    // One piece, as 16 kHz mono WAV of the whole recording; no key configured, so no Authorization.
    expect(service.calls).toHaveLength(1);
    const [call] = service.calls;
    expect(call.file).toMatchObject({ name: 'audio.wav', type: 'audio/wav' });
    expect(call.file.bytes.readUInt32LE(24)).toBe(16000);
    expect(call.file.bytes.readUInt16LE(22)).toBe(1);
    expect(audioSeconds(call.file.bytes)).toBeCloseTo(seconds, 1);
    expect(call.fields.slice(0, 4)).toEqual([
      ['model', 'whisper-1'],
      ['response_format', 'verbose_json'],
      ['temperature', '0'],
      ['timestamp_granularities[]', 'segment'],
    ]);
    expect(service.requests[0].headers.authorization).toBeUndefined();
  });

  it('transcribes with Groq through its configured address once the upload was accepted in the app', async () => {
    service = await startOpenAiService({ key: GROQ_KEY, respond: heard });
    const run = await runUnattended({
      input: mp3,
      engine: 'groq',
      settings: { groqKey: ` ${GROQ_KEY} `, consent: CONSENTED, audioLang: 'en' },
      env: { QMR_API_GROQ: service.url },
    });

    expect(run.code).toBe(0);
    expect(run.report).toMatchObject({ engine: 'groq', outcome: 'done' });
    expect(run.report!.transcript).toMatchObject({ engine: 'Groq Whisper large-v3-turbo', language: 'en' });
    expect(run.report!.transcript!.segments.map((segment) => segment.text.trim())).toEqual([SPOKEN]);
    expect(service.calls).toHaveLength(1);
    expect(service.calls[0].fields).toContainEqual(['model', 'whisper-large-v3-turbo']);
    expect(service.calls[0].fields).toContainEqual(['language', 'en']);
    expect(service.requests[0].headers['user-agent']).toBe('Quillmere (desktop transcription app)');
  });

  it.each([
    {
      name: 'without a recorded acceptance of the upload warning, sends nothing',
      settings: { groqKey: GROQ_KEY },
      error: /^consent missing: the upload warning for groq has not been accepted/,
      requests: 0,
    },
    {
      name: 'with a key the service refuses (401), reports the app\'s message',
      settings: { groqKey: 'gsk_revoked', consent: CONSENTED },
      error: /^Invalid service key\. Check it in Settings → Engines\.$/,
      requests: 1,
    },
    {
      name: 'without a key, fails before any upload',
      settings: { consent: CONSENTED },
      error: /^A Groq key is needed \(free\)/,
      requests: 0,
    },
  ])('with Groq $name, and still ends with 0', async ({ settings, error, requests }) => {
    service = await startOpenAiService({ key: GROQ_KEY, respond: heard });
    const run = await runUnattended({ input: mp3, engine: 'groq', settings, env: { QMR_API_GROQ: service.url } });

    expect(run.code).toBe(0);
    expect(run.report).toMatchObject({ engine: 'groq', outcome: 'error', transcript: null });
    expect(run.report!.error).toMatch(error);
    expect(service.requests).toHaveLength(requests);
  });

  it('reports a missing input file as an error in the result file', async () => {
    service = await startOpenAiService({ path: '/v1/audio/transcriptions', models: ['whisper-1'], respond: heard });
    const run = await runUnattended({
      input: join(dir, 'missing.mp3'),
      engine: 'server',
      settings: { serverUrl: `${service.url}/v1` },
    });

    expect(run.code).toBe(0);
    expect(run.report).toMatchObject({ outcome: 'error', transcript: null });
    // Nothing decodes it and nothing reads it: the whole-file fallback fails on the missing file.
    expect(run.report!.error).toBe('No such file or directory (os error 2)');
    expect(service.requests).toHaveLength(0);
  });
});
