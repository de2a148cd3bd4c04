import { joinPieceTexts, joinText, newId, partsConsistent, segmentPieces, type Segment, type SegmentPart } from './transcript';
import { bareOffset, splitWords, withWords, wordsConsistent } from './words';

/** A copy of the segment with the given parts, or without the field when fewer than two are left. */
function withParts(segment: Segment, parts: SegmentPart[] | undefined): Segment {
  const { parts: _replaced, ...rest } = segment;
  return parts !== undefined && parts.length >= 2 ? { ...rest, parts } : rest;
}

/** Parts that can be carried into a merge: none at all, or ones that still spell the text. */
function partsUsable(segment: Segment): boolean {
  return segment.parts === undefined || segment.parts.length === 0 || partsConsistent(segment);
}

/**
 * Joins two segments into the first (its id, start and speaker). The result remembers the timing of
 * every piece, so that splitting it again at a former join restores exact times, and keeps the words
 * when both halves have trusted ones (a list that covers only part of the text would mislead).
 */
export function mergeSegments(first: Segment, second: Segment): Segment {
  const merged: Segment = {
    ...withWords(withParts(first, undefined), undefined),
    text: joinText(first.text.trim(), second.text.trim()),
    end: second.end,
  };
  if (partsUsable(first) && partsUsable(second)) merged.parts = [...segmentPieces(first), ...segmentPieces(second)];
  if (wordsConsistent(first) && wordsConsistent(second)) merged.words = [...first.words!, ...second.words!];
  return merged;
}

/** The first part boundary at which the pieces spell exactly the two halves, if there is one. */
function joinBoundary(parts: SegmentPart[], left: string, right: string): number | undefined {
  for (let boundary = 1; boundary < parts.length; boundary++) {
    if (joinPieceTexts(parts.slice(0, boundary)) === left && joinPieceTexts(parts.slice(boundary)) === right) {
      return boundary;
    }
  }
  return undefined;
}

/** Both halves' words when the segment has trusted ones: divided at the caret's letter. */
function wordHalves(segment: Segment, at: number): [Segment, Segment] | undefined {
  if (!wordsConsistent(segment)) return undefined;
  const [left, right] = splitWords(segment.words!, bareOffset(segment.text, at));
  return [withWords(segment, left), withWords(segment, right)];
}

/**
 * Splits a segment at a caret position of its untrimmed text. The first half keeps the id; both keep
 * the speaker, and the words on their side. A split at a former join restores the pieces' own times;
 * else a segment with words divides at the words' times; elsewhere the time is divided in proportion
 * to the position. Refused (undefined) when either side would hold only blanks.
 */
export function splitSegment(segment: Segment, position: number): [Segment, Segment] | undefined {
  const at = Math.min(Math.max(position, 0), segment.text.length);
  const left = segment.text.slice(0, at).trim();
  const right = segment.text.slice(at).trim();
  if (left === '' || right === '') return undefined;
  const [wordsLeft, wordsRight] = wordHalves(segment, at) ?? [withWords(segment, undefined), withWords(segment, undefined)];

  if (partsConsistent(segment)) {
    const parts = segment.parts!;
    const boundary = joinBoundary(parts, left, right);
    if (boundary !== undefined) {
      const leftParts = parts.slice(0, boundary);
      const rightParts = parts.slice(boundary);
      return [
        { ...withParts(wordsLeft, leftParts), text: left, end: leftParts[leftParts.length - 1].end },
        { ...withParts(wordsRight, rightParts), id: newId(), text: right, start: rightParts[0].start },
      ];
    }
  }

  const leftWords = wordsLeft.words;
  const rightWords = wordsRight.words;
  const proportional = segment.start + ((segment.end - segment.start) * at) / Math.max(1, segment.text.length);
  return [
    { ...withParts(wordsLeft, undefined), text: left, end: leftWords ? leftWords[leftWords.length - 1].end : proportional },
    { ...withParts(wordsRight, undefined), id: newId(), text: right, start: rightWords ? rightWords[0].start : proportional },
  ];
}

/** Splits the segment with that id; the same list when it is missing or the split is refused. */
export function splitSegmentIn(segments: Segment[], id: string, position: number): Segment[] {
  const index = segments.findIndex((segment) => segment.id === id);
  if (index < 0) return segments;
  const halves = splitSegment(segments[index], position);
  if (!halves) return segments;
  return [...segments.slice(0, index), ...halves, ...segments.slice(index + 1)];
}

/** Merges the segment with that id into one with its successor; the same list when there is none. */
export function mergeWithNext(segments: Segment[], id: string): Segment[] {
  const index = segments.findIndex((segment) => segment.id === id);
  if (index < 0 || index === segments.length - 1) return segments;
  const merged = mergeSegments(segments[index], segments[index + 1]);
  return [...segments.slice(0, index), merged, ...segments.slice(index + 2)];
}
