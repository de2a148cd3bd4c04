import { describe, expect, it } from 'vitest';
import { wordsConsistent } from '../words';
import { readSubRip } from './srt_reader';
import { SubtitleSyntaxError } from './subtitle_text';
import { subtitleKind, subtitleTranscript } from './subtitle_transcript';
import { readWebVtt } from './vtt_reader';

const AT = '2026-01-01T00:00:00.000Z';

describe('SubRip reader', () => {
  it.each([
    ['LF with a final blank line', '1\n00:00:01,000 --> 00:00:02,500\nHello\n\n2\n00:00:03,000 --> 00:00:04,000\nWorld\n\n'],
    ['CRLF with a byte-order mark', '\uFEFF1\r\n00:00:01,000 --> 00:00:02,500\r\nHello\r\n\r\n2\r\n00:00:03,000 --> 00:00:04,000\r\nWorld\r\n'],
    ['no final line end, dots for commas, no numbers', '00:00:01.000 --> 00:00:02.500\nHello\n\n00:00:03.000 --> 00:00:04.000\nWorld'],
    ['styling tags, positions and blank lines in between', '1\n00:00:01,000 --> 00:00:02,500 X1:10 X2:20 Y1:1 Y2:2\n{\\an8}<i>Hello</i>\n\n\n\n2\n00:00:03,000 --> 00:00:04,000\n<font color="#ff0">World</font>\n'],
  ])('reads %s', (_, text) => {
    expect(readSubRip(text)).toEqual([
      { start: 1, end: 2.5, lines: ['Hello'] },
      { start: 3, end: 4, lines: ['World'] },
    ]);
  });

  it('keeps a cue of two lines as one segment and drops cues without text', () => {
    const transcript = subtitleTranscript('1\n00:00:00,000 --> 00:00:02,000\nline one\nline two\n\n2\n00:00:02,000 --> 00:00:03,000\n\n', 'srt', AT);
    expect(transcript.segments.map((s) => [s.start, s.end, s.text])).toEqual([[0, 2, 'line one line two']]);
    expect(transcript).toMatchObject({ duration: 2, engine: 'SubRip', language: 'auto', speakers: {}, createdAt: AT });
  });

  it('names the line of a broken cue time', () => {
    const text = '1\n00:00:01,000 --> 00:00:02,000\nfine\n\n2\n00:00:0x,000 -> 00:00:04,000\nbroken\n';
    expect(() => readSubRip(text)).toThrow(new SubtitleSyntaxError(6, 'time', '00:00:0x,000 -> 00:00:04,000'));
  });
});

describe('WebVTT reader', () => {
  const file = [
    'WEBVTT - a header',
    'Kind: captions',
    '',
    'NOTE a comment',
    'spanning lines',
    '',
    'STYLE',
    '::cue { color: yellow }',
    '',
    'intro',
    '00:01.000 --> 00:02.500 align:start position:10%',
    '<v.loud Dana>Hello &amp; <i>welcome</i>',
    '',
    '00:00:03.000 --> 00:00:06.000',
    '<v Sam>one <00:00:04.000>two <00:00:05.000>three',
    '',
    '00:00:06.000 --> 00:00:07.000',
    '<v Dana>\u200f<c.x>שלום</c> &lt;3',
  ].join('\r\n');

  it('reads identifiers, cue settings, notes, styles, voices, timestamps and references', () => {
    expect(readWebVtt(file)).toEqual([
      { start: 1, end: 2.5, lines: ['Hello & welcome'], voice: 'Dana' },
      {
        start: 3,
        end: 6,
        lines: ['one two three'],
        voice: 'Sam',
        words: [
          { start: 3, end: 4, text: 'one' },
          { start: 4, end: 5, text: 'two' },
          { start: 5, end: 6, text: 'three' },
        ],
      },
      { start: 6, end: 7, lines: ['שלום <3'], voice: 'Dana' },
    ]);
  });

  it('turns voices into speaker labels and timestamps into trusted words', () => {
    const transcript = subtitleTranscript(file, 'vtt', AT);
    expect(transcript.speakers).toEqual({ A: 'Dana', B: 'Sam' });
    expect(transcript.segments.map((s) => s.speaker)).toEqual(['A', 'B', 'A']);
    expect(wordsConsistent(transcript.segments[1])).toBe(true);
    expect(transcript.engine).toBe('WebVTT');
  });

  it.each([
    ['a file without the header', 'Hello\n\n00:00.000 --> 00:01.000\nx\n', new SubtitleSyntaxError(1, 'header', 'Hello')],
    ['a cue without a time', 'WEBVTT\n\n00:00.000 --> 00:01.000\nx\n\nlabel\nnot a time\n', new SubtitleSyntaxError(7, 'time', 'not a time')],
  ])('refuses %s, naming the line', (_, text, error) => {
    expect(() => readWebVtt(text)).toThrow(error);
  });

  it('refuses a file with no cues', () => {
    expect(() => subtitleTranscript('WEBVTT\n', 'vtt', AT)).toThrow(new SubtitleSyntaxError(1, 'empty', ''));
  });
});

it.each([
  ['talk.srt', 'srt'],
  ['Talk.VTT', 'vtt'],
  ['talk.srt.bak', null],
  ['talk.mp3', null],
])('%s is a subtitle file of kind %s', (name, kind) => expect(subtitleKind(name)).toBe(kind));
