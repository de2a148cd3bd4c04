import { describe, expect, it } from 'vitest';
import { fixtureOptions, fixtureTranscript, longAnswerTranscript, seg, wordedTranscript } from '../test_fixture';
import { DEFAULT_CUE_RULES } from './cues';
import type { ExportOptions } from './formats';
import { writeSubRip } from './subrip';
import { writeWebVtt } from './webvtt';

const ruled = (overrides: Partial<ExportOptions> = {}, karaoke = false) =>
  fixtureOptions({ subtitles: { rules: { ...DEFAULT_CUE_RULES }, karaoke }, ...overrides });

describe('cues laid out by the rules (golden files)', () => {
  it.each([
    ['fixture-rules.srt', () => writeSubRip(fixtureTranscript(), ruled())],
    ['fixture-rules.vtt', () => writeWebVtt(fixtureTranscript(), ruled())],
    ['worded-rules.srt', () => writeSubRip(wordedTranscript(), ruled())],
    ['worded-karaoke.vtt', () => writeWebVtt(wordedTranscript(), ruled({}, true))],
    ['long-answer.srt', () => writeSubRip(longAnswerTranscript(), fixtureOptions())],
    ['long-answer-rules.srt', () => writeSubRip(longAnswerTranscript(), ruled({ speakers: false }))],
    ['long-answer-karaoke.vtt', () => writeWebVtt(longAnswerTranscript(), ruled({}, true))],
  ])('%s', async (name, write) => {
    await expect(write()).toMatchFileSnapshot(`golden/${name}`);
  });
});

describe('subtitle writers with rules', () => {
  it('keep every line within the width and cue count within the lines', () => {
    const text = writeSubRip(wordedTranscript(), ruled({ speakers: false }));
    for (const cue of text.trimEnd().split('\n\n')) {
      const lines = cue.split('\n').slice(2);
      expect(lines.length).toBeLessThanOrEqual(2);
      for (const line of lines) expect(line.length).toBeLessThanOrEqual(42);
    }
  });

  it('put a right-to-left mark before a Hebrew line that starts with a Latin name', () => {
    const hebrew = { ...fixtureTranscript(), segments: [seg(0, 2, 'שלום לכולם', 'B')] };
    expect(writeSubRip(hebrew, ruled())).toBe('1\n00:00:00,000 --> 00:00:02,000\n\u200fSpeaker B: שלום לכולם\n');
    expect(writeWebVtt(hebrew, ruled())).toBe('WEBVTT\n\n00:00:00.000 --> 00:00:02.000\n<v Speaker B>שלום לכולם\n');
  });

  it('write karaoke timestamps inside the cue, in order, and only in WebVTT', () => {
    const vtt = writeWebVtt(wordedTranscript(), ruled({ speakers: false }, true));
    expect(vtt).toContain('00:00:00.500 --> 00:00:03.620\nWelcome <00:00:00.900>back <00:00:01.300>&amp; <00:00:01.700>thanks');
    expect(writeSubRip(wordedTranscript(), ruled({}, true))).not.toMatch(/<\d\d:/);
    for (const cue of vtt.split('\n\n').slice(1)) {
      const [from, until] = cue.split('\n')[0].split(' --> ');
      const stamps = [...cue.matchAll(/<(\d\d:\d\d:\d\d\.\d{3})>/g)].map((match) => match[1]);
      expect([from, ...stamps, until]).toEqual([from, ...stamps, until].slice().sort());
      expect(new Set(stamps).size).toBe(stamps.length);
    }
  });

  it('stamp the first word of a cue that shows before it is spoken', () => {
    const pause = {
      ...fixtureTranscript(),
      segments: [
        { ...seg(0, 7.3, 'So, yes.'), words: [{ start: 0, end: 0.4, text: 'So,' }, { start: 7, end: 7.3, text: 'yes.' }] },
        seg(7.4, 8.4, 'Next.', 'B'),
      ],
    };
    expect(writeWebVtt(pause, ruled({ speakers: false }, true))).toContain('00:00:06.320 --> 00:00:07.320\n<00:00:07.000>yes.\n');
  });
});
