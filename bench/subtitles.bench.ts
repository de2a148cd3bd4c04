/**
 * Subtitles of a three-hour meeting: 5,000 segments with word timings. Cue building and writing by
 * the rules (SubRip, WebVTT, karaoke WebVTT) beside the one-line-per-cue writer as the bare baseline;
 * reading a 5,000-cue SubRip file back into a transcript; and the editor's subtitle check, whole and
 * after one edit. Goals (medians): building and writing under 150 ms; the file read well inside the
 * 500 ms in which an opened file must be shown.
 *
 * Run: npm run bench:subtitles
 */
import { bench, describe } from 'vitest';
import { DEFAULT_CUE_RULES } from '../ui/documents/export/cues';
import type { ExportOptions } from '../ui/documents/export/formats';
import { SubtitleCheck } from '../ui/documents/export/subtitle_check';
import { writeSubRip } from '../ui/documents/export/subrip';
import { writeWebVtt } from '../ui/documents/export/webvtt';
import { subtitleTranscript } from '../ui/documents/subtitle_files/subtitle_transcript';
import type { Segment, Transcript, Word } from '../ui/documents/transcript';

const SEGMENTS = 5000;
const HOURS = 3;
const SPEAKERS = ['A', 'B', 'C', 'D'];
const WORDS = ['the', 'meeting', 'budget,', 'we', 'should', 'review', 'quarter', 'numbers', 'and', 'plan', 'next', 'steps'];

function meeting(): Transcript {
  let state = 88172645;
  const random = () => {
    state ^= state << 13;
    state ^= state >>> 17;
    state ^= state << 5;
    return (state >>> 0) / 2 ** 32;
  };
  const slot = (HOURS * 3600) / SEGMENTS;
  const segments: Segment[] = [];
  let speaker = 0;
  for (let index = 0; index < SEGMENTS; index++) {
    if (random() < 0.3) speaker = Math.floor(random() * SPEAKERS.length);
    const texts = Array.from({ length: 5 + Math.floor(random() * 36) }, () => WORDS[Math.floor(random() * WORDS.length)]);
    texts[texts.length - 1] += random() < 0.5 ? '.' : '?';
    const start = index * slot;
    const end = start + slot * (0.6 + random() * 0.35);
    const step = (end - start) / texts.length;
    const words: Word[] = texts.map((text, at) => ({ start: start + at * step, end: start + (at + 0.8) * step, text }));
    segments.push({ id: `seg-${index}`, start, end, text: texts.join(' '), speaker: SPEAKERS[speaker], words });
  }
  return { segments, duration: HOURS * 3600, engine: 'Deepgram', language: 'en', speakers: { A: 'Ada', B: '' }, createdAt: '2025-03-14T10:30:00.000Z' };
}

const transcript = meeting();
const labels = { speaker: 'Speaker', duration: 'Duration', engine: 'Engine', language: 'Language', date: 'Date', source: 'File' };
const oneLine: ExportOptions = { title: 'Meeting', timestamps: true, speakers: true, paragraphs: false, sourceName: 'meeting.mp3', labels };
const ruled: ExportOptions = { ...oneLine, subtitles: { rules: { ...DEFAULT_CUE_RULES }, karaoke: false } };
const karaoke: ExportOptions = { ...oneLine, subtitles: { rules: { ...DEFAULT_CUE_RULES }, karaoke: true } };

// A 5,000-cue SubRip file, as other tools write them: one short cue per segment.
const fiveThousandCues = transcript.segments
  .map((segment, index) => `${index + 1}\n00:${String(Math.floor(index / 60) % 60).padStart(2, '0')}:${String(index % 60).padStart(2, '0')},000 --> 00:${String(Math.floor(index / 60) % 60).padStart(2, '0')}:${String(index % 60).padStart(2, '0')},900\n${segment.text.slice(0, 80)}\n`)
  .join('\n');

describe('subtitles of 5,000 segments with words', () => {
  bench('SubRip, one line per cue (baseline)', () => {
    writeSubRip(transcript, oneLine);
  });
  bench('SubRip by the rules', () => {
    writeSubRip(transcript, ruled);
  });
  bench('WebVTT by the rules', () => {
    writeWebVtt(transcript, ruled);
  });
  bench('WebVTT karaoke', () => {
    writeWebVtt(transcript, karaoke);
  });
});

describe('opening and checking', () => {
  bench('read a 5,000-cue SubRip file', () => {
    subtitleTranscript(fiveThousandCues, 'srt', '2025-01-01T00:00:00.000Z');
  });
  bench('subtitle check, every segment laid out', () => {
    new SubtitleCheck({ ...DEFAULT_CUE_RULES }).problems(transcript.segments, transcript.duration);
  });
  const warm = new SubtitleCheck({ ...DEFAULT_CUE_RULES });
  warm.problems(transcript.segments, transcript.duration);
  let edits = 0;
  bench('subtitle check after one edit', () => {
    const segments = transcript.segments.slice();
    const at = edits++ % SEGMENTS;
    segments[at] = { ...segments[at], text: `${segments[at].text} ok` };
    warm.problems(segments, transcript.duration);
  });
});
