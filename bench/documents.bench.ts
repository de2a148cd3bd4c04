/**
 * The transcript documents on a three-hour meeting: 5,000 segments, four speakers. Every export
 * writer, the regrouping into blocks, the cut into sentences, and one split and one merge in the
 * editor's list. Goals (medians): each text format under 50 ms, DOCX under 1.5 s, ODT under 300 ms,
 * one split or merge under 2 ms.
 *
 * Run: npm run bench:documents
 */
import { bench, describe } from 'vitest';
import { groupIntoBlocks } from '../ui/documents/blocks';
import { writeCsv } from '../ui/documents/export/csv';
import { writeDocx } from '../ui/documents/export/docx';
import type { ExportOptions } from '../ui/documents/export/formats';
import { writeHtml } from '../ui/documents/export/html';
import { writeJson } from '../ui/documents/export/json';
import { writeMarkdown } from '../ui/documents/export/markdown';
import { writeOdt } from '../ui/documents/export/odt';
import { writePdfHtml } from '../ui/documents/export/pdf';
import { writeRtf } from '../ui/documents/export/rtf';
import { writeSubRip } from '../ui/documents/export/subrip';
import { writeTxt } from '../ui/documents/export/txt';
import { writeWebVtt } from '../ui/documents/export/webvtt';
import { projectJson } from '../ui/documents/project';
import { mergeWithNext, splitSegmentIn } from '../ui/documents/segment_ops';
import { splitIntoSentences } from '../ui/documents/sentences';
import type { Segment, Transcript } from '../ui/documents/transcript';

const SEGMENTS = 5000;
const HOURS = 3;
const SPEAKERS = ['A', 'B', 'C', 'D'];
const WORDS = ['the', 'meeting', 'budget', 'we', 'should', 'review', 'quarter', 'numbers', 'and', 'plan', 'next', 'steps'];

/** Deterministic segments of 5 to 40 words, mostly in turns of a few segments per speaker. */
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
    const words = Array.from({ length: 5 + Math.floor(random() * 36) }, () => WORDS[Math.floor(random() * WORDS.length)]);
    const start = index * slot;
    segments.push({
      id: `seg-${index}`,
      start,
      end: start + slot * (0.6 + random() * 0.35),
      text: `${words.join(' ')}${random() < 0.5 ? '.' : '?'}`,
      speaker: SPEAKERS[speaker],
    });
  }
  return {
    segments,
    duration: HOURS * 3600,
    engine: 'Deepgram',
    language: 'en',
    speakers: { A: 'Chair', B: 'Finance' },
    createdAt: '2025-03-14T10:30:00.000Z',
  };
}

const transcript = meeting();
const blocks: Transcript = { ...transcript, segments: groupIntoBlocks(transcript.segments) };
const options: ExportOptions = {
  title: 'Quarterly review',
  timestamps: true,
  speakers: true,
  paragraphs: false,
  sourceName: 'review.m4a',
  labels: { speaker: 'Speaker', duration: 'Duration', engine: 'Engine', language: 'Language', date: 'Date', source: 'File' },
};
const middle = transcript.segments[SEGMENTS / 2];

describe(`text formats, ${SEGMENTS} segments (goal < 50 ms each)`, () => {
  const writers = { txt: writeTxt, md: writeMarkdown, srt: writeSubRip, vtt: writeWebVtt, csv: writeCsv, json: writeJson, html: writeHtml, pdf: writePdfHtml, rtf: writeRtf };
  for (const [name, write] of Object.entries(writers)) bench(name, () => void write(transcript, options));
  bench('txt, paragraphs', () => void writeTxt(transcript, { ...options, paragraphs: true }));
  bench('srt of blocks (sentence cut)', () => void writeSubRip(blocks, options));
  bench('qmr (projectJson)', () => void projectJson({ name: 'review.m4a', size: 1, mime: 'audio/mp4', engine: 'deepgram', language: 'en', transcript }));
});

describe('packed formats', () => {
  bench('docx (goal < 1.5 s)', async () => void (await writeDocx(transcript, options)), { iterations: 5, time: 0, warmupIterations: 2 });
  bench('odt (goal < 300 ms)', () => void writeOdt(transcript, options), { iterations: 10, time: 0, warmupIterations: 2 });
});

describe('segment operations', () => {
  bench('groupIntoBlocks', () => void groupIntoBlocks(transcript.segments));
  bench('splitIntoSentences of blocks', () => void splitIntoSentences(blocks.segments));
  bench('splitSegmentIn, one segment (goal < 2 ms)', () => void splitSegmentIn(transcript.segments, middle.id, 20));
  bench('mergeWithNext, one segment (goal < 2 ms)', () => void mergeWithNext(transcript.segments, middle.id));
});
