import { describe, expect, it } from 'vitest';
import { fixtureOptions, fixtureTranscript, seg } from '../test_fixture';
import type { Segment, Transcript } from '../transcript';
import { escapeHtml, escapeXml } from './escape';
import { exportRows, isRightToLeft, metadataRows } from './rows';

const transcriptOf = (segments: Segment[]): Transcript => ({ ...fixtureTranscript(), segments });
const paragraphs = fixtureOptions({ paragraphs: true });

describe('exportRows', () => {
  it('gives one trimmed row per non-empty segment, with a speaker only where labelled', () => {
    const rows = exportRows(transcriptOf([seg(0, 1, ' a '), seg(1, 2, ''), seg(2, 3, 'b', 'A')]), fixtureOptions(), false);
    expect(rows).toEqual([
      { start: 0, end: 1, text: 'a' },
      { start: 2, end: 3, text: 'b', speaker: 'A' },
    ]);
  });

  it('gives one row per joined piece at sentence level', () => {
    const rows = exportRows(fixtureTranscript(), fixtureOptions(), true);
    expect(rows.map((row) => row.text)).toEqual([
      'Hello & welcome to <Quillmere>.',
      'We start now',
      ', "really".',
      'שלום לכולם, זה מבחן.',
      '今天我们讨论字幕。',
      "Ok! It's {done}\\.",
    ]);
  });

  it('merges paragraphs with a plain space (also before punctuation) and none after CJK text', () => {
    const rows = exportRows(
      transcriptOf([seg(0, 1, 'Hi'), seg(1, 2, ', you'), seg(2, 3, '字幕。'), seg(3, 4, 'next'), seg(4, 5, '好', 'A')]),
      paragraphs,
      false,
    );
    expect(rows).toEqual([
      { start: 0, end: 4, text: 'Hi , you 字幕。next' },
      { start: 4, end: 5, text: '好', speaker: 'A' },
    ]);
  });

  it.each([
    ['a change of speaker', [seg(0, 1, 'a', 'A'), seg(1, 2, 'b', 'B')], 2],
    ['a pause of 2.5 s', [seg(0, 1, 'a'), seg(3.5, 4, 'b')], 2],
    ['a pause just under 2.5 s', [seg(0, 1, 'a'), seg(3.49, 4, 'b')], 1],
    ['a paragraph reaching 90 s', [seg(0, 45, 'a'), seg(45, 90, 'b')], 2],
    ['a paragraph under 90 s', [seg(0, 45, 'a'), seg(45, 89.9, 'b')], 1],
  ])('merges across %s into %i row(s)', (_, segments, count) => {
    expect(exportRows(transcriptOf(segments), paragraphs, false)).toHaveLength(count);
  });
});

describe('metadataRows', () => {
  it('lists file, duration, language, engine and the local date in that order', () => {
    const date = new Date('2025-03-14T10:30:00.000Z').toLocaleString();
    expect(metadataRows(fixtureTranscript(), fixtureOptions())).toEqual([
      { label: 'File', value: 'meeting.mp3' },
      { label: 'Duration', value: '1:02:05' },
      { label: 'Language', value: 'en' },
      { label: 'Engine', value: 'Deepgram' },
      { label: 'Date', value: date },
    ]);
  });

  it('shows a creation time that is no date as stored', () => {
    const [, , , , date] = metadataRows({ ...fixtureTranscript(), createdAt: '' }, fixtureOptions());
    expect(date.value).toBe('');
  });
});

describe('isRightToLeft', () => {
  it.each([
    ['שלום', true],
    ['مرحبا', true],
    ['ܫܠܡܐ', true],
    ['ﭐ', true],
    ['ﻼ', true],
    ['Hello 今天', false],
    ['', false],
  ])('finds right-to-left script in %j: %s', (text, rtl) => {
    expect(isRightToLeft(text)).toBe(rtl);
  });
});

describe('escapes', () => {
  it('escape markup for HTML, and the apostrophe too for XML', () => {
    expect(escapeHtml(`a & <b> "c" 'd' &amp;`)).toBe(`a &amp; &lt;b&gt; &quot;c&quot; 'd' &amp;amp;`);
    expect(escapeXml(`'<&>'`)).toBe('&apos;&lt;&amp;&gt;&apos;');
  });
});
