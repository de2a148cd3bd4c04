import { beforeAll, describe, expect, it } from 'vitest';
import type { Samples } from '../core/audio_pieces';
import { progressRecorder, toneWithGaps } from './testing/engine_fixtures';
import { loadEnglish } from '../core/testing/english';
import { fakePipeline, fakeSession, type FakePipeline } from './testing/fake_pipeline';
import type { AsrChunk, AsrOutput, Device } from './whisper_runtime';
import { transcribeWhisper, type WhisperEngineDeps } from './whisper_engine';

beforeAll(loadEnglish);

function engine(asr: FakePipeline, patch: Partial<WhisperEngineDeps> & { device?: Device } = {}) {
  const detections: Samples[] = [];
  const sleeps: number[] = [];
  const deps: WhisperEngineDeps = {
    modelId: () => 'base',
    chromium: () => true,
    loadWhisper: async (model) => ({ model, asr: fakeSession(asr), device: patch.device ?? 'wasm', threads: 2 }),
    detectLanguage: async (_asr, samples) => {
      detections.push(samples);
      return undefined;
    },
    sleep: async (ms) => void sleeps.push(ms),
    ...patch,
  };
  return { deps, detections, sleeps };
}

const chunked = (...chunks: AsrChunk[]): AsrOutput => ({ text: 'ignored', chunks });

describe('the offline engine', () => {
  it('runs 65 s as one piece on Chromium, in the chosen language, without detecting it', async () => {
    const asr = fakePipeline({
      answer: () => chunked({ text: ' Ciao. ', timestamp: [0.5, 2] }, { text: '  ', timestamp: [2, 3] }, { text: 'Fine.', timestamp: [60, null] }),
    });
    const { deps, detections, sleeps } = engine(asr);
    const { reports, progress } = progressRecorder();
    const samples = toneWithGaps(65);
    const result = await transcribeWhisper(samples, { language: 'it', task: 'transcribe' }, progress, { cancelled: false }, deps);

    expect(asr.calls).toHaveLength(1);
    expect(asr.calls[0].samples.length).toBe(samples.length);
    expect(asr.calls[0].options).toEqual({
      chunk_length_s: 30,
      stride_length_s: 5,
      return_timestamps: true,
      task: 'transcribe',
      language: 'italian',
    });
    expect(detections).toHaveLength(0);
    expect(sleeps).toEqual([30]);
    expect(reports).toEqual([
      ['model', 0, undefined],
      ['transcribing', 0, 'part 1 of 1'],
      ['transcribing', 100, undefined],
    ]);
    expect(result).toEqual({
      segments: [
        { id: expect.any(String), start: 0.5, end: 2, text: 'Ciao.' },
        { id: expect.any(String), start: 60, end: 65, text: 'Fine.' },
      ],
      duration: 65,
      engine: 'Whisper base (CPU)',
      language: 'it',
    });
  });

  it('elsewhere cuts 65 s into three pieces of about 30 s and offsets their times', async () => {
    const asr = fakePipeline({ answer: () => chunked({ text: 'x', timestamp: [null, 1] }) });
    const { deps, detections } = engine(asr, {
      chromium: () => false,
      detectLanguage: async (_asr, samples) => (detections.push(samples), 'de'),
    });
    const { reports, progress } = progressRecorder();
    const samples = toneWithGaps(65, [29, 59]);
    const result = await transcribeWhisper(samples, { language: 'auto', task: 'transcribe' }, progress, { cancelled: false }, deps);

    expect(detections).toHaveLength(1);
    expect(detections[0]).toBe(samples);
    expect(asr.calls.map((call) => call.samples.length / 16000)).toEqual([29.125, 30.125, 5.75]);
    expect(asr.calls.every((call) => call.options.language === 'german')).toBe(true);
    expect(result.segments.map((segment) => [segment.start, segment.end])).toEqual([
      [0, 1],
      [29.125, 30.125],
      [59.25, 60.25],
    ]);
    expect(result.language).toBe('de');
    expect(reports.slice(0, 3)).toEqual([
      ['model', 0, undefined],
      ['transcribing', 0, 'detecting the language'],
      ['transcribing', 0, 'part 1 of 3'],
    ]);
  });

  it('runs without a language when detection finds none, and reads a result without chunks as one piece', async () => {
    const asr = fakePipeline({ answer: () => ({ text: ' Hello. ' }) });
    const { deps } = engine(asr, { device: 'webgpu', modelId: () => 'small' });
    const result = await transcribeWhisper(toneWithGaps(4), { language: 'auto', task: 'transcribe' }, () => {}, { cancelled: false }, deps);
    expect(asr.calls[0].options).not.toHaveProperty('language');
    expect(result).toMatchObject({
      segments: [{ start: 0, end: 4, text: 'Hello.' }],
      engine: 'Whisper small (GPU)',
      language: 'auto',
    });
  });

  it.each([
    ['a given language', 'de', undefined, 'german', 'de'],
    ['a detected language', 'auto', 'fr', 'french', 'fr'],
    ['no language found', 'auto', undefined, undefined, undefined],
  ])('translates into English with %s, and says so in the result', async (_, language, detected, told, source) => {
    const asr = fakePipeline({ answer: () => chunked({ text: ' Good morning. ', timestamp: [0, 2] }) });
    const { deps } = engine(asr, { detectLanguage: async () => detected });
    const result = await transcribeWhisper(toneWithGaps(4), { language, task: 'translate' }, () => {}, { cancelled: false }, deps);
    expect(asr.calls[0].options.task).toBe('translate');
    expect(asr.calls[0].options.language).toBe(told);
    expect(result).toMatchObject({ engine: 'Whisper base (CPU) → English', language: 'en', segments: [{ text: 'Good morning.' }] });
    expect(result.sourceLanguage).toBe(source);
  });

  it('holds times that the model places after the end of a piece to that end', async () => {
    const asr = fakePipeline({
      answer: () => chunked({ text: 'Last words.', timestamp: [24, 30] }, { text: 'Beyond.', timestamp: [27.5, 30] }),
    });
    const { deps } = engine(asr, { chromium: () => false });
    const result = await transcribeWhisper(toneWithGaps(55, [29]), { language: 'en', task: 'transcribe' }, () => {}, { cancelled: false }, deps);

    expect(result.segments.map((segment) => [segment.start, segment.end, segment.text])).toEqual([
      [24, 29.125, 'Last words.'],
      [27.5, 29.125, 'Beyond.'],
      [29.125 + 24, 55, 'Last words.'],
      [55, 55, 'Beyond.'],
    ]);
  });

  it('a cancel during the third piece lets that piece finish and then stops with nothing kept', async () => {
    const token = { cancelled: false };
    const asr = fakePipeline({
      answer: (_call, index) => {
        if (index === 2) token.cancelled = true;
        return chunked({ text: 'x', timestamp: [0, 1] });
      },
    });
    const { deps } = engine(asr, { chromium: () => false });
    await expect(transcribeWhisper(toneWithGaps(130), { language: 'en', task: 'transcribe' }, () => {}, token, deps)).rejects.toThrow(/^cancelled$/);
    expect(asr.calls).toHaveLength(3);
  });
});
