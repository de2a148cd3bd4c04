import { afterEach, beforeAll, describe, expect, it, vi } from 'vitest';
import { installFakeHost, type FakeHost } from '../core/test_host';
import { makeSegment } from './engines';
import { progressRecorder, testJob, useSettings } from './testing/engine_fixtures';
import { loadEnglish } from '../core/testing/english';
import { transcribeJob, transcriptFromResult } from './transcribe_job';

beforeAll(loadEnglish);

let host: FakeHost | undefined;
afterEach(() => {
  host?.remove();
  host = undefined;
  vi.restoreAllMocks();
});

describe('transcribeJob', () => {
  it('builds the transcript from the non-empty segments, grouped into blocks, with no speaker names yet', () => {
    const transcript = transcriptFromResult(
      {
        segments: [makeSegment(0, 1, 'Hello'), makeSegment(1, 2, '   '), makeSegment(2, 3, 'world.')],
        duration: 3,
        engine: 'Deepgram',
        language: 'en',
      },
      new Date(Date.UTC(2026, 2, 1, 10, 0, 0, 5)),
    );
    expect(transcript).toEqual({
      segments: [
        {
          id: expect.any(String),
          start: 0,
          end: 3,
          text: 'Hello world.',
          parts: [
            { start: 0, end: 1, text: 'Hello' },
            { start: 2, end: 3, text: 'world.' },
          ],
        },
      ],
      duration: 3,
      engine: 'Deepgram',
      language: 'en',
      speakers: {},
      createdAt: '2026-03-01T10:00:00.005Z',
    });
  });

  it('refuses an offline job whose audio the host cannot decode', async () => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    vi.spyOn(console, 'warn').mockImplementation(() => {});
    useSettings({});
    host = installFakeHost({
      commands: {
        model_fetch: () => Promise.resolve('/models/ggml-base-q8_0.bin'),
        transcribe_local: () => Promise.reject('cannot decode: Invalid data found when processing input | ffmpeg: not installed'),
      },
    });
    const { reports, progress } = progressRecorder();
    await expect(
      transcribeJob(testJob({ engine: 'whisper-local', path: '/media/broken.xyz' }), progress, { cancelled: false }),
    ).rejects.toMatchObject({
      message: 'This format cannot be read on this computer. Install ffmpeg, or use AssemblyAI or Deepgram, which accept any format.',
    });
    expect(reports).toEqual([
      ['model', 0, undefined],
      ['decoding', 0, undefined],
    ]);
  });

  it.each([
    ['whole', false],
    ['streamed', true],
  ])('an OpenAI-compatible job on an unreadable file tries the page decoder and fails with the reading error (%s samples)', async (_, streams) => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    useSettings({ serverUrl: 'http://127.0.0.1:9/v1' });
    host = installFakeHost({
      streams,
      commands: {
        decode_audio: () => Promise.reject('No such file or directory (os error 2)'),
        read_binary_file: () => Promise.reject('No such file or directory (os error 2)'),
      },
    });
    await expect(
      transcribeJob(testJob({ engine: 'server', path: '/media/gone.mp3', size: 10 }), () => {}, { cancelled: false }),
    ).rejects.toBe('No such file or directory (os error 2)');
    // Read for the page's decoder, then for sending the file as it is.
    expect(host.calls.map((call) => call.name)).toEqual(['decode_audio', 'read_binary_file', 'read_binary_file']);
    expect(host.calls[0].args.stream !== undefined).toBe(streams);
  });
});
