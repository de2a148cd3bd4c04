import { newId, partsConsistent, type Segment } from './transcript';

/** A segment up to this long (UTF-16 units) is one subtitle already… */
const MAX_WHOLE_SEGMENT = 90;
/** …a longer one is cut into pieces of at most this. */
const PIECE_LIMIT = 84;

/** A run of non-terminators, then any terminators, then any whitespace. */
const SENTENCE = /[^.!?。！？]+[.!?。！？]*\s*/g;

/**
 * Divides a text into sentences without losing a character. Terminators that no sentence covers
 * (a run that opens the text, or one that follows the whitespace after a sentence's own terminators)
 * are put in front of the following sentence; a run at the very end, with no sentence after it, is
 * appended to the last sentence.
 */
export function splitSentences(text: string): string[] {
  const sentences: string[] = [];
  let covered = 0;
  for (const match of text.matchAll(SENTENCE)) {
    sentences.push(text.slice(covered, match.index) + match[0]);
    covered = match.index + match[0].length;
  }
  const rest = text.slice(covered);
  if (rest !== '') {
    if (sentences.length === 0) sentences.push(rest);
    else sentences[sentences.length - 1] += rest;
  }
  return sentences;
}

/** Cuts a sentence longer than the limit at whitespace; a single overlong word stays whole. */
function splitAtWhitespace(sentence: string, limit: number, emit: (piece: string) => void): string {
  let buffer = '';
  for (const token of sentence.split(/(\s+)/)) {
    if (token === '') continue;
    if ((buffer + token).trim().length > limit) {
      emit(buffer);
      buffer = '';
    }
    buffer += token;
  }
  return buffer;
}

/**
 * Cuts a text into pieces of at most `limit` units, packing whole sentences while they fit and
 * dividing a longer sentence at whitespace. Pieces are trimmed and never blank.
 */
export function chunkText(text: string, limit: number): string[] {
  const pieces: string[] = [];
  const emit = (piece: string) => {
    const trimmed = piece.trim();
    if (trimmed !== '') pieces.push(trimmed);
  };
  let current = '';
  for (const sentence of splitSentences(text)) {
    if ((current + sentence).trim().length <= limit) {
      current += sentence;
      continue;
    }
    emit(current);
    current = sentence.trim().length <= limit ? sentence : splitAtWhitespace(sentence, limit, emit);
  }
  emit(current);
  return pieces;
}

/** A new segment for a piece of `segment`, keeping its speaker. */
function pieceOf(segment: Segment, start: number, end: number, text: string): Segment {
  const piece: Segment = { id: newId(), start, end, text };
  if (segment.speaker !== undefined) piece.speaker = segment.speaker;
  return piece;
}

/** Shares the segment's time among the pieces in proportion to their lengths, end to end. */
function timePieces(segment: Segment, pieces: string[]): Segment[] {
  const total = pieces.reduce((sum, piece) => sum + piece.length, 0);
  const span = segment.end - segment.start;
  let start = segment.start;
  return pieces.map((text, index) => {
    const end = index === pieces.length - 1 ? segment.end : start + (span * text.length) / total;
    const piece = pieceOf(segment, start, end, text);
    start = end;
    return piece;
  });
}

/**
 * Short segments for subtitles: each joined piece becomes its own cue, a short segment stays whole
 * and a long one is cut at sentence ends (or at whitespace) with its time shared out.
 */
export function splitIntoSentences(segments: readonly Segment[]): Segment[] {
  const result: Segment[] = [];
  for (const segment of segments) {
    const text = segment.text.trim();
    if (text === '') continue;
    if (partsConsistent(segment)) {
      for (const part of segment.parts!) result.push(pieceOf(segment, part.start, part.end, part.text.trim()));
    } else if (text.length <= MAX_WHOLE_SEGMENT) {
      result.push(wholeSegment(segment, text));
    } else {
      result.push(...timePieces(segment, chunkText(text, PIECE_LIMIT)));
    }
  }
  return result;
}

/** The segment with its trimmed text and no parts; the same object when it already is that. */
function wholeSegment(segment: Segment, text: string): Segment {
  if (segment.text === text && segment.parts === undefined) return segment;
  const { parts: _stale, ...rest } = segment;
  return { ...rest, text };
}
