import { afterEach, beforeAll, describe, expect, it } from 'vitest';
import { currentSettings } from '../core/settings';
import { installFakeHost, type FakeHost } from '../core/test_host';
import { jobStore } from './job_store';
import { runSelftestIfRequested } from './launch_runs';
import { runSelftest, type SelftestReport } from './selftest';
import { useSettings } from './testing/engine_fixtures';
import { loadEnglish } from '../core/testing/english';
import { startOpenAiService } from './testing/fake_services';

beforeAll(loadEnglish);

let host: FakeHost | undefined;
let service: Awaited<ReturnType<typeof startOpenAiService>> | undefined;
afterEach(async () => {
  host?.remove();
  await service?.close();
  host = service = undefined;
});

/** Three seconds of 16-bit tone, as the host's decoder hands it over. */
function decodedTone(): Uint8Array {
  const pcm = new Int16Array(3 * 16000).map((_, i) => (i % 2 ? 3000 : -3000));
  return new Uint8Array(pcm.buffer);
}

/** A fake desktop host whose HTTP commands really go out, as the host's would. */
function desktopHost(request: [string, string, string] | null) {
  const written: { path: string; contents: string }[] = [];
  let exits = 0;
  host = installFakeHost({
    commands: {
      selftest_input: () => request,
      selftest_exit: () => void exits++,
      file_size: () => 123456,
      decode_audio: () => decodedTone(),
      write_text_file: (args) => void written.push(args as { path: string; contents: string }),
      http_binary: async (args) => {
        const response = await fetch(args.url as string, {
          method: args.method as string,
          headers: Object.fromEntries(args.headers as [string, string][]),
          body: Buffer.from(args.bodyBase64 as string, 'base64'),
        });
        return { status: response.status, body: await response.text() };
      },
    },
  });
  return { written, exits: () => exits };
}

async function until(condition: () => boolean): Promise<void> {
  while (!condition()) await new Promise((resolve) => setTimeout(resolve, 5));
}

describe('unattended runs', () => {
  it('without a request the app starts normally', async () => {
    const fixture = desktopHost(null);
    expect(await runSelftestIfRequested()).toBe(false);
    expect(host!.calls.map((call) => call.name)).toEqual(['selftest_input']);
    expect(fixture.exits()).toBe(0);
  });

  it('transcribes the file with the requested engine, writes the result and ends the app', async () => {
    service = await startOpenAiService({ path: '/v1/audio/transcriptions' });
    useSettings({ engine: 'whisper-local', audioLang: 'it', serverUrl: `${service.url}/v1`, autoStart: false });
    const fixture = desktopHost(['/media/talk.mp3', 'server', '/out/talk.json']);
    expect(await runSelftestIfRequested()).toBe(true);
    await until(() => fixture.exits() === 1);

    const job = jobStore.getState().jobs.at(-1)!;
    expect(job).toMatchObject({ name: 'talk.mp3', path: '/media/talk.mp3', size: 123456, engine: 'server', language: 'it' });
    expect(currentSettings().engine).toBe('whisper-local');
    expect(fixture.written.map((file) => file.path)).toEqual(['/out/talk.json']);
    const report = JSON.parse(fixture.written[0].contents) as SelftestReport;
    expect(report).toMatchObject({ app: 'Quillmere', input: '/media/talk.mp3', engine: 'server', outcome: 'done' });
    expect(report.error).toBeUndefined();
    expect(report.transcript).toMatchObject({ duration: 3, engine: 'Whisper server (whisper-1)', language: 'it' });
    expect(report.transcript!.segments.map((segment) => segment.text)).toEqual(['Piece 1 begins. Piece 1 ends.']);
    expect(report.timings.audioSeconds).toBe(3);
    expect(Object.keys(report.timings.statusSeconds)).toEqual(expect.arrayContaining(['queued', 'decoding', 'uploading']));
    expect(service.calls[0].fields).toContainEqual(['language', 'it']);
  });

  it('reports a failed run with its message', async () => {
    service = await startOpenAiService({ path: '/v1/audio/transcriptions', respond: () => ({ status: 500, text: 'model crashed' }) });
    useSettings({ serverUrl: `${service.url}/v1` });
    const fixture = desktopHost(null);
    const report = await runSelftest(['/media/talk.mp3', 'server', '/out/talk.json']);
    expect(report).toMatchObject({ outcome: 'error', error: 'HTTP 500: model crashed', transcript: null });
    await until(() => fixture.exits() === 1);
    expect(JSON.parse(fixture.written[0].contents)).toMatchObject({ outcome: 'error', error: 'HTTP 500: model crashed' });
  });

  it('uploads nothing for an online engine whose warning was never accepted', async () => {
    useSettings({ groqKey: 'gsk_test', consent: {} });
    const fixture = desktopHost(null);
    const report = await runSelftest(['/media/talk.mp3', 'groq', '/out/talk.json']);
    expect(report.outcome).toBe('error');
    expect(report.error).toMatch(/^consent missing/);
    expect(host!.calls.map((call) => call.name)).toEqual(['write_text_file', 'selftest_exit']);
    expect(fixture.exits()).toBe(1);
  });

  it('runs an online engine whose warning was accepted earlier, at the address the host hands over', async () => {
    service = await startOpenAiService({ key: 'gsk_test' });
    useSettings({ groqKey: 'gsk_test', consent: { groq: '2026-01-01T00:00:00.000Z' } });
    desktopHost(null);
    window.__qmrHost!.config.apiHosts = { groq: service.url };
    const report = await runSelftest(['/media/talk.mp3', 'groq', '/out/talk.json']);
    expect(report).toMatchObject({ outcome: 'done', transcript: { engine: 'Groq Whisper large-v3-turbo' } });
    expect(service.calls).toHaveLength(1);
  });
});
