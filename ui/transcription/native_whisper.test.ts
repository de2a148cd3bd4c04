import { beforeAll, describe, expect, it } from 'vitest';
import type { HostEvent } from '../core/host_bridge';
import { loadEnglish } from '../core/testing/english';
import type { Segment } from '../documents';
import { progressRecorder } from './testing/engine_fixtures';
import { lastNativeStats, transcribeNative, type HostSegment, type NativeWhisperDeps } from './native_whisper';

beforeAll(loadEnglish);

type Handler = (event: HostEvent<unknown>) => void;

interface FakeHost {
  calls: [string, Record<string, unknown>][];
  emit(name: string, payload: unknown): void;
  /** Runs the engine's periodic checks once. */
  tick(): void;
  listening(): number;
  deps: NativeWhisperDeps;
}

/** A host that answers the commands as the desktop one does, sending its events on the way. */
function fakeHost(run: (host: FakeHost, args: Record<string, unknown>) => Promise<unknown>): FakeHost {
  const listeners = new Map<string, Set<Handler>>();
  const calls: [string, Record<string, unknown>][] = [];
  const ticks: (() => void)[] = [];
  const host: FakeHost = {
    calls,
    emit(name: string, payload: unknown) {
      for (const handler of listeners.get(name) ?? []) handler({ event: name, payload } as HostEvent<unknown>);
    },
    tick: () => ticks.forEach((check) => check()),
    listening: () => [...listeners.values()].reduce((sum, set) => sum + set.size, 0),
    deps: {
      modelId: () => 'small',
      hubPrefix: () => 'http://hub/',
      invoke: async <T,>(name: string, args: Record<string, unknown>) => {
        calls.push([name, args]);
        if (name === 'model_fetch') {
          host.emit('qmr://model-progress', { url: args.url, loaded: 132_000_000, total: 264_000_000 });
          host.emit('qmr://model-progress', { url: 'http://hub/other', loaded: 1, total: 1 });
          return '/cache/ggml-small-q8_0.bin' as T;
        }
        if (name === 'transcribe_local') return (await run(host, args)) as T;
        return null as T;
      },
      listen: async <T,>(name: string, handler: (event: HostEvent<T>) => void) => {
        const set = listeners.get(name) ?? new Set<Handler>();
        listeners.set(name, set);
        set.add(handler as Handler);
        return () => void set.delete(handler as Handler);
      },
      every: (_ms: number, check: () => void) => {
        ticks.push(check);
        return () => void ticks.splice(ticks.indexOf(check), 1);
      },
    },
  };
  return host;
}

const segment = (start: number, end: number, text: string): HostSegment => ({
  start,
  end,
  text,
  words: [
    { start, end: (start + end) / 2, text: text.trim().split(' ')[0] },
    { start: (start + end) / 2, end, text: ' ' },
  ],
});

describe('the offline engine on the desktop host', () => {
  it('fetches the model, follows the job and shows its segments as they come', async () => {
    const live: Segment[][] = [];
    const host = fakeHost(async (h, args) => {
      const job = args.job;
      h.emit('qmr://speech-progress', { job, stage: 'decoding', pct: 50 });
      h.emit('qmr://speech-progress', { job, stage: 'transcribing', pct: 10 });
      h.emit('qmr://speech-language', { job, language: 'de' });
      h.emit('qmr://speech-segments', { job, segments: [segment(0, 2, ' Guten Tag ')] });
      h.emit('qmr://speech-segments', { job: 'someone-else', segments: [segment(9, 9, 'no')] });
      h.emit('qmr://speech-progress', { job, stage: 'transcribing', pct: 60, position: 2.7, duration: 4.5 });
      h.emit('qmr://speech-segments', { job, segments: [segment(2, 4, 'Wie geht es')] });
      return { segments: [segment(0, 2, ' Guten Tag '), segment(2, 4, 'Wie geht es')], duration: 4.5, language: 'de', stats };
    });
    const stats = { threads: 2, loadSeconds: 0.3, detectionSeconds: 0.9, windows: 1, tokens: 7, encoderMsPerWindow: 900, decoderMsPerToken: 4 };
    const { reports, progress } = progressRecorder();
    const result = await transcribeNative({ path: '/a/talk.mp3', language: 'auto' }, progress, { cancelled: false }, (s) => live.push(s), host.deps);

    expect(host.calls[0]).toEqual(['model_fetch', { url: 'http://hub/ggerganov/whisper.cpp/resolve/main/ggml-small-q8_0.bin' }]);
    expect(host.calls[1]).toEqual([
      'transcribe_local',
      { job: expect.any(String), path: '/a/talk.mp3', model: '/cache/ggml-small-q8_0.bin', language: 'auto', task: 'transcribe' },
    ]);
    expect(reports).toEqual([
      ['model', 0, undefined],
      ['model', 50, '132 / 264 MB'],
      ['decoding', 0, undefined],
      ['decoding', 50, undefined],
      ['transcribing', 10, 'detecting the language'],
      ['transcribing', 60, undefined, { reached: 2.7, total: 4.5 }],
      ['transcribing', 100, undefined],
    ]);
    expect(live.map((segments) => segments.map((s) => s.text))).toEqual([['Guten Tag'], ['Guten Tag', 'Wie geht es']]);
    expect(result).toMatchObject({ duration: 4.5, language: 'de', engine: 'Whisper small (CPU)' });
    expect(result.segments[0]).toMatchObject({ start: 0, end: 2, text: 'Guten Tag', words: [{ start: 0, end: 1, text: 'Guten' }] });
    expect(host.listening()).toBe(0);
    expect(lastNativeStats()).toEqual(stats);
  });

  it('names a translation as English, made from the language heard or given', async () => {
    for (const [given, heard, source] of [['auto', 'de', 'de'], ['fr', 'auto', 'fr'], ['auto', 'auto', undefined]] as const) {
      const host = fakeHost(async () => ({ segments: [segment(0, 2, 'Good day')], duration: 2, language: heard }));
      const result = await transcribeNative({ path: '/a.wav', language: given, task: 'translate' }, () => {}, { cancelled: false }, () => {}, host.deps);
      expect(host.calls[1][1]).toMatchObject({ task: 'translate' });
      expect(result).toMatchObject({ language: 'en', engine: 'Whisper small (CPU) → English' });
      expect(result.sourceLanguage).toBe(source);
    }
  });

  it('passes a cancel on to the host at once and ends as cancelled', async () => {
    const token = { cancelled: false };
    const host = fakeHost(
      (h) =>
        new Promise((_, reject) => {
          token.cancelled = true;
          h.tick();
          h.tick();
          reject(new Error('cancelled'));
        }),
    );
    const { progress } = progressRecorder();
    await expect(transcribeNative({ path: '/a.wav', language: 'en', task: 'translate' }, progress, token, () => {}, host.deps)).rejects.toThrow(
      'cancelled',
    );
    const cancels = host.calls.filter(([name]) => name === 'transcribe_local_cancel');
    expect(cancels).toEqual([['transcribe_local_cancel', { job: host.calls[1][1].job }]]);
    expect(host.calls[1][1]).toMatchObject({ language: 'en', task: 'translate' });
    expect(host.listening()).toBe(0);
  });

  it("turns the host's failures into the job's message", async () => {
    const cases = [
      ['cannot decode: no audio stream | ffmpeg: not installed', /^This format cannot be read on this computer/],
      ['The offline engine stopped unexpectedly (signal 6, Aborted): ggml.c:1: GGML_ASSERT(x) failed', /^The offline engine stopped unexpectedly \(signal 6, Aborted\): ggml\.c:1: GGML_ASSERT\(x\) failed$/],
    ] as const;
    for (const [failure, shown] of cases) {
      const host = fakeHost(async () => {
        throw new Error(failure);
      });
      await expect(transcribeNative({ path: '/a.wav', language: 'en' }, () => {}, { cancelled: false }, () => {}, host.deps)).rejects.toThrow(shown);
    }
  });

  it('sets a cached model that cannot be loaded aside and downloads it again, once, before the job fails', async () => {
    const unloadable = new Error('the model could not be loaded: /cache/ggml-small-q8_0.bin');
    for (const [answers, outcome] of [
      [[unloadable, { segments: [segment(0, 2, 'Hello')], duration: 2, language: 'en' }], 'done'],
      [[unloadable, unloadable], /^The model could not be loaded, even after its file was set aside and downloaded again: \/cache\/ggml-small-q8_0\.bin$/],
    ] as const) {
      const queue = [...answers];
      const host = fakeHost(async () => {
        const next = queue.shift();
        if (next instanceof Error) throw next;
        return next;
      });
      const { progress, reports } = progressRecorder();
      const run = transcribeNative({ path: '/a.wav', language: 'en' }, progress, { cancelled: false }, () => {}, host.deps);
      if (outcome === 'done') await expect(run).resolves.toMatchObject({ segments: [{ text: 'Hello' }] });
      else await expect(run).rejects.toThrow(outcome);
      expect(host.calls.map(([name]) => name)).toEqual(['model_fetch', 'transcribe_local', 'model_set_aside', 'model_fetch', 'transcribe_local']);
      expect(host.calls[2][1]).toEqual({ url: host.calls[0][1].url });
      // The second download shows its progress as the first did.
      expect(reports.filter(([status]) => status === 'model').length).toBeGreaterThanOrEqual(4);
    }
  });
});
