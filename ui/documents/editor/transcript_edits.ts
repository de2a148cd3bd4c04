/**
 * The editor's changes to a transcript, as pure functions: each returns a new transcript, or the same
 * one when nothing changes, and every segment it does not touch keeps its identity so that unchanged
 * rows are not redrawn.
 */
import { groupIntoBlocks } from '../blocks';
import { mergeWithNext, splitSegmentIn } from '../segment_ops';
import type { Segment, Transcript } from '../transcript';
import { retimeWords, withWords } from '../words';

function withSegments(transcript: Transcript, segments: Segment[]): Transcript {
  return segments === transcript.segments ? transcript : { ...transcript, segments };
}

function replaceSegment(transcript: Transcript, id: string, change: (segment: Segment) => Segment): Transcript {
  const index = transcript.segments.findIndex((segment) => segment.id === id);
  if (index < 0) return transcript;
  const old = transcript.segments[index];
  const changed = change(old);
  if (changed === old) return transcript;
  const segments = transcript.segments.slice();
  segments[index] = changed;
  return { ...transcript, segments };
}

/** The segment with a new text; its words keep their times where the text kept them. */
function retyped(segment: Segment, text: string): Segment {
  if (segment.text === text) return segment;
  const changed = { ...segment, text };
  return segment.words === undefined ? changed : withWords(changed, retimeWords(segment, text));
}

/** Stores the text as typed, blanks included. */
export function setSegmentText(transcript: Transcript, id: string, text: string): Transcript {
  return replaceSegment(transcript, id, (segment) => retyped(segment, text));
}

/** Sets the segment's speaker; no label removes the field. */
export function setSegmentSpeaker(transcript: Transcript, id: string, label: string | undefined): Transcript {
  return replaceSegment(transcript, id, (segment) => {
    if (segment.speaker === label) return segment;
    const { speaker: _old, ...rest } = segment;
    return label === undefined || label === '' ? rest : { ...rest, speaker: label };
  });
}

/** Joined pieces kept inside new segment times: the first starts and the last ends with the segment. */
function retimePieces<T extends { start: number; end: number }>(pieces: T[] | undefined, start: number, end: number): T[] | undefined {
  if (!pieces || pieces.length === 0) return pieces;
  const last = pieces.length - 1;
  return pieces.map((piece, index) => {
    const from = index === 0 ? start : Math.min(end, Math.max(start, piece.start));
    const to = index === last ? end : Math.min(end, Math.max(from, piece.end));
    return from === piece.start && to === piece.end ? piece : { ...piece, start: from, end: to };
  });
}

/** Gives the segment new times; its joined pieces and its words stay inside them. */
export function setSegmentTimes(transcript: Transcript, id: string, start: number, end: number): Transcript {
  return replaceSegment(transcript, id, (segment) => {
    if (segment.start === start && segment.end === end) return segment;
    const changed: Segment = { ...segment, start, end };
    if (segment.parts) changed.parts = retimePieces(segment.parts, start, end);
    // Words keep their own times, only pulled inside the segment.
    if (segment.words) changed.words = segment.words.map((word) => {
      const from = Math.min(end, Math.max(start, word.start));
      const to = Math.min(end, Math.max(from, word.end));
      return from === word.start && to === word.end ? word : { ...word, start: from, end: to };
    });
    return changed;
  });
}

export function removeSegment(transcript: Transcript, id: string): Transcript {
  const segments = transcript.segments.filter((segment) => segment.id !== id);
  return segments.length === transcript.segments.length ? transcript : { ...transcript, segments };
}

export function splitAt(transcript: Transcript, id: string, caret: number): Transcript {
  return withSegments(transcript, splitSegmentIn(transcript.segments, id, caret));
}

export function mergeNext(transcript: Transcript, id: string): Transcript {
  return withSegments(transcript, mergeWithNext(transcript.segments, id));
}

/** Merges the segment into the one before it; the first segment has nothing to merge into. */
export function mergeIntoPrevious(transcript: Transcript, id: string): Transcript {
  const index = transcript.segments.findIndex((segment) => segment.id === id);
  if (index <= 0) return transcript;
  return mergeNext(transcript, transcript.segments[index - 1].id);
}

export function groupBlocks(transcript: Transcript): Transcript {
  return { ...transcript, segments: groupIntoBlocks(transcript.segments) };
}

const PATTERN_CHARACTERS = /[.*+?^${}()|[\]\\/-]/g;

/** A pattern that matches the text literally, whatever characters it holds, ignoring case. */
export function literalPattern(text: string): RegExp {
  return new RegExp(text.replace(PATTERN_CHARACTERS, '\\$&'), 'gi');
}

/**
 * Replaces every occurrence of `find` (literally, ignoring case) by `replacement` (literally: "$&"
 * stays "$&") in every segment. Segments without an occurrence keep their identity.
 */
export function replaceAllIn(transcript: Transcript, find: string, replacement: string): { transcript: Transcript; count: number } {
  if (find === '') return { transcript, count: 0 };
  const pattern = literalPattern(find);
  let count = 0;
  let changed = false;
  const segments = transcript.segments.map((segment) => {
    let here = 0;
    // A function as replacement is inserted as it is: no "$" patterns are expanded.
    const text = segment.text.replace(pattern, () => {
      here += 1;
      return replacement;
    });
    count += here;
    if (text === segment.text) return segment;
    changed = true;
    return retyped(segment, text);
  });
  return { transcript: changed ? { ...transcript, segments } : transcript, count };
}

/** The distinct speakers of the segments and the labels that have a name, sorted by code units. */
export function speakerLabels(transcript: Transcript): string[] {
  const labels = new Set(Object.keys(transcript.speakers ?? {}));
  for (const segment of transcript.segments) if (segment.speaker) labels.add(segment.speaker);
  return [...labels].sort((a, b) => (a < b ? -1 : a > b ? 1 : 0));
}

/** Labels every segment "A", for transcripts whose engine did not tell speakers apart. */
export function assignSpeakersManually(transcript: Transcript): Transcript {
  const segments = transcript.segments.map((segment) => (segment.speaker === 'A' ? segment : { ...segment, speaker: 'A' }));
  return { ...transcript, segments };
}

/** The first character from "A" upward that is not a label yet. */
export function nextSpeakerLabel(labels: readonly string[]): string {
  const taken = new Set(labels);
  let code = 'A'.charCodeAt(0);
  while (taken.has(String.fromCharCode(code))) code += 1;
  return String.fromCharCode(code);
}

/** Adds the next free label with an empty name, so that every row can choose it. */
export function addSpeaker(transcript: Transcript): Transcript {
  const label = nextSpeakerLabel(speakerLabels(transcript));
  return { ...transcript, speakers: { ...transcript.speakers, [label]: '' } };
}

/** Stores the name as typed, blanks included. */
export function setSpeakerName(transcript: Transcript, label: string, name: string): Transcript {
  if (Object.hasOwn(transcript.speakers ?? {}, label) && transcript.speakers[label] === name) return transcript;
  return { ...transcript, speakers: { ...transcript.speakers, [label]: name } };
}
