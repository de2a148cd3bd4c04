/**
 * A small transcript for tests: two named speakers (one with a blank name), a merged segment whose
 * parts still spell its text, an empty segment, Hebrew and Chinese text, markup characters and a
 * segment of 0.2 s.
 */
import type { ExportOptions } from './export/formats';
import type { Segment, Transcript } from './transcript';

export function fixtureSegments(): Segment[] {
  return [
    { id: 's1', start: 0, end: 2.5, text: ' Hello & welcome to <Quillmere>. ', speaker: 'A' },
    {
      id: 's2',
      start: 2.5,
      end: 5.1,
      text: 'We start now, "really".',
      speaker: 'A',
      parts: [
        { start: 2.5, end: 4, text: 'We start now' },
        { start: 4.2, end: 5.1, text: ', "really".' },
      ],
    },
    { id: 's3', start: 5.1, end: 5.3, text: '   ', speaker: 'B' },
    { id: 's4', start: 6, end: 9, text: 'שלום לכולם, זה מבחן.', speaker: 'B' },
    { id: 's5', start: 10, end: 12.25, text: '今天我们讨论字幕。', speaker: 'B' },
    { id: 's6', start: 12.5, end: 12.7, text: "Ok! It's {done}\\.", speaker: 'A' },
  ];
}

export function fixtureTranscript(): Transcript {
  return {
    segments: fixtureSegments(),
    duration: 3725.0004,
    engine: 'Deepgram',
    language: 'en',
    speakers: { A: 'Dana "D" <Host>', B: '  ' },
    createdAt: '2025-03-14T10:30:00.000Z',
  };
}

export function fixtureOptions(overrides: Partial<ExportOptions> = {}): ExportOptions {
  return {
    title: 'Team <sync> & "notes"',
    timestamps: true,
    speakers: true,
    paragraphs: false,
    sourceName: 'meeting.mp3',
    labels: { speaker: 'Speaker', duration: 'Duration', engine: 'Engine', language: 'Language', date: 'Date', source: 'File' },
    ...overrides,
  };
}

/** Plain segments without ids worth checking, for tables of cases. */
export function seg(start: number, end: number, text: string, speaker?: string): Segment {
  const segment: Segment = { id: `${start}-${end}`, start, end, text };
  if (speaker !== undefined) segment.speaker = speaker;
  return segment;
}

/** A segment whose words are spoken one every `step` seconds, each for four fifths of its step. */
function spoken(id: string, speaker: string, start: number, text: string, step = 0.4): Segment {
  const words = text.split(' ').map((word, index) => ({ start: start + index * step, end: start + index * step + step * 0.8, text: word }));
  return { id, start, end: words.at(-1)!.end, text, speaker, words };
}

/** Two speakers, words for every segment, a long sentence that needs two lines and two cues. */
export function wordedTranscript(): Transcript {
  return {
    ...fixtureTranscript(),
    segments: [
      spoken('k1', 'A', 0.5, 'Welcome back & thanks for joining <us> today.'),
      spoken('k2', 'B', 4, 'Today we look at how subtitles are timed, how long a line may be, and why readers need a moment to follow along.', 0.3),
      spoken('k3', 'A', 12, 'Great.'),
    ],
  };
}

/**
 * Sixty words in 20 s and the other speaker at 20 s. Filling each cue as far as it goes leaves the
 * last word, "answer.", alone from 19.667 to 19.920: too briefly to read, with no pause to grow into.
 */
export function longAnswerTranscript(): Transcript {
  const answer =
    'So the one thing we keep coming back to is if the plan we made last year can still work now that the money is less and the team is new and after a long talk with all of you I think we do have a good and clear way to put it so here it is my honest answer.';
  return {
    ...fixtureTranscript(),
    duration: 24,
    segments: [spoken('a1', 'A', 0, answer, 1 / 3), spoken('a2', 'B', 20, 'Thank you, that helps.')],
  };
}
