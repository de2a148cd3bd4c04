import { afterEach, beforeAll, describe, expect, it, vi } from 'vitest';
import { ArrivingSamples } from '../core/arriving_samples';
import { installFakeHost, type FakeHost, type FakeStream } from '../core/test_host';
import { transcribeArrivingAudio } from './arriving_upload';
import type { EngineResult } from './engines';
import { transcribeOpenAiCompatible } from './openai_compatible';
import { closeServersAfterEach, localServices, progressRecorder, testJob, useSettings } from './testing/engine_fixtures';
import { loadEnglish } from '../core/testing/english';
import { startOpenAiService } from './testing/fake_services';

beforeAll(loadEnglish);
const closeLater = closeServersAfterEach();

let host: FakeHost | undefined;
afterEach(() => {
  host?.remove();
  host = undefined;
  vi.restoreAllMocks();
});

/** 25 minutes of loud noise with a quiet stretch near each nominal cut, as the host decodes it. */
function recording(): Int16Array {
  const samples = new Int16Array(1500 * 16000);
  let state = 7;
  for (let i = 0; i < samples.length; i++) samples[i] = ((state = (state * 1103515245 + 12345) >>> 0) >>> 16) - 32768;
  samples.fill(3, 598 * 16000, 598 * 16000 + 6000);
  samples.fill(-1, 1210 * 16000, 1210 * 16000 + 4000);
  return samples;
}

const withoutIds = (result: EngineResult) => ({ ...result, segments: result.segments.map(({ id: _, ...rest }) => rest) });

const CHUNK = 1 << 18; // samples per chunk, as the host hands them over

interface Decode {
  /** Requests the service had received when the host finished writing. */
  requestsAtEnd: number;
  stream?: FakeStream;
}

/**
 * A host whose decode writes `samples` into the page's stream chunk by chunk, letting the page
 * work in between, and fails after `failAfter` chunks when that is given.
 */
function streamingHost(samples: Int16Array, requests: () => number, failAfter?: number): Decode {
  const decode: Decode = { requestsAtEnd: -1 };
  host = installFakeHost({
    streams: true,
    byteChannel: true,
    commands: {
      decode_audio: async ({ path, stream: token }) => {
        const stream = host!.streams.get(token as string)!;
        decode.stream = stream;
        const room = new Uint8Array(8);
        new DataView(room.buffer).setUint32(0, samples.length + 16000, true);
        stream.write(room);
        const bytes = new Uint8Array(samples.buffer);
        for (let chunk = 0; chunk * CHUNK < samples.length; chunk++) {
          if (chunk === failAfter) {
            stream.cut();
            throw 'cancelled';
          }
          if (stream.cancelled) throw 'cancelled';
          stream.write(bytes.subarray(chunk * CHUNK * 2, Math.min(bytes.length, (chunk + 1) * CHUNK * 2)));
          host!.emit('qmr://decode-progress', { path, pct: Math.floor(((chunk + 1) * CHUNK * 100) / samples.length) });
          // The decode takes its time (about as long as the page takes to encode a piece): the
          // page cuts, encodes and uploads meanwhile.
          await new Promise((resolve) => setTimeout(resolve, 100));
        }
        decode.requestsAtEnd = requests();
        stream.finish();
        return samples.length;
      },
      // The host's HTTP client, as the page asks it: the body sent ahead through the byte channel.
      http_binary: async ({ method, url, headers, bodyUpload }) => {
        const response = await fetch(url as string, {
          method: method as string,
          headers: headers as [string, string][],
          body: host!.sent.get(bodyUpload as string) as Uint8Array<ArrayBuffer>,
        });
        return { status: response.status, body: await response.text() };
      },
    },
  });
  return decode;
}

async function groqService() {
  const service = closeLater(await startOpenAiService({ key: 'gsk_test' }));
  useSettings({ groqKey: 'gsk_test' });
  return service;
}

describe('uploading while the host decodes', () => {
  it('sends the bytes the whole recording sends, the first pieces before the decode has ended', async () => {
    const samples = recording();
    const random = vi.spyOn(Math, 'random').mockReturnValue(0.25);
    const wholeService = await groqService();
    const whole = await transcribeOpenAiCompatible(testJob(), samples, () => undefined, { cancelled: false }, localServices(wholeService.url));

    const service = await groqService();
    const decode = streamingHost(samples, () => service.requests.length);
    const { reports, progress } = progressRecorder();
    const arriving = (await ArrivingSamples.open('/media/talk.mp3'))!;
    const result = await transcribeArrivingAudio(testJob({ path: '/media/talk.mp3' }), arriving, progress, { cancelled: false }, localServices(service.url));
    random.mockRestore();

    expect(service.requests).toHaveLength(3);
    expect(service.requests.every((request, i) => request.body.equals(wholeService.requests[i].body))).toBe(true);
    expect(withoutIds(result)).toEqual(withoutIds(whole));
    expect(decode.requestsAtEnd).toBeGreaterThanOrEqual(1);
    // The decode's percentage with the piece counter while it runs, then the pieces' share.
    const pieceReports = reports.filter(([, , detail]) => detail?.startsWith('part '));
    expect(pieceReports[0]).toEqual(['decoding', expect.any(Number), 'part 1 of 3']);
    expect(reports.filter(([status]) => status === 'decoding').map(([, pct]) => pct)).toEqual(
      [...reports.filter(([status]) => status === 'decoding').map(([, pct]) => pct)].sort((a, b) => a - b),
    );
    expect(reports.at(-2)).toEqual(['transcribing', (2 / 3) * 100, 'part 3 of 3']);
    expect(reports.at(-1)).toEqual(['transcribing', 100, undefined]);
  }, 60_000);

  it('fails the run when the decode fails part-way, after pieces went up, and reports no result', async () => {
    const service = await groqService();
    streamingHost(recording(), () => service.requests.length, 60);
    const arriving = (await ArrivingSamples.open('/media/talk.mp3'))!;
    await expect(
      transcribeArrivingAudio(testJob({ path: '/media/talk.mp3' }), arriving, () => undefined, { cancelled: false }, localServices(service.url)),
    ).rejects.toThrow('the audio could not be decoded to its end: cancelled');
    expect(service.requests.length).toBeGreaterThanOrEqual(1);
  }, 60_000);

  it('a cancel while the audio arrives stops the host decode', async () => {
    const service = await groqService();
    const decode = streamingHost(recording(), () => service.requests.length);
    const token = { cancelled: false };
    const arriving = (await ArrivingSamples.open('/media/talk.mp3'))!;
    const run = transcribeArrivingAudio(testJob({ path: '/media/talk.mp3' }), arriving, () => (token.cancelled = true), token, localServices(service.url));
    await expect(run).rejects.toThrow('cancelled');
    expect(decode.stream!.cancelled).toBe(true);
    expect(service.requests).toHaveLength(0);
  }, 60_000);
});
