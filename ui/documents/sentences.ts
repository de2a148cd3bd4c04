import { newId, partsConsistent, type Segment } from './transcript';

/** A segment up to this long (UTF-16 units) is one subtitle already… */
const MAX_WHOLE_SEGMENT = 90;
/** …a longer one is cut into pieces of at most this. */
const PIECE_LIMIT = 84;

/** . ! ? and their full-width forms 。！？ */
function isTerminator(unit: number): boolean {
  return unit === 0x2e || unit === 0x21 || unit === 0x3f || unit === 0x3002 || unit === 0xff01 || unit === 0xff1f;
}

/** The characters that `String.prototype.trim` and `\s` treat as whitespace. */
function isBlank(unit: number): boolean {
  if (unit <= 0x20) return unit === 0x20 || (unit >= 0x09 && unit <= 0x0d);
  if (unit < 0xa0) return false;
  return (
    unit === 0xa0 || unit === 0x1680 || (unit >= 0x2000 && unit <= 0x200a) || unit === 0x2028 || unit === 0x2029 ||
    unit === 0x202f || unit === 0x205f || unit === 0x3000 || unit === 0xfeff
  );
}

// The scanners below walk UTF-16 units by index instead of using regular expressions: a long
// transcript has hundreds of thousands of words, and a match object per word keeps the garbage
// collector busier than the cutting itself.

/**
 * Where the sentences of a text end: a sentence is a run of non-terminators, then any terminators,
 * then any whitespace. No character is lost: terminators that no sentence covers (a run that opens
 * the text, or one that follows the whitespace after a sentence's own terminators) belong to the
 * following sentence; a run at the very end, with no sentence after it, belongs to the last one.
 */
function sentenceEnds(text: string): number[] {
  const ends: number[] = [];
  const length = text.length;
  let at = 0;
  for (;;) {
    while (at < length && isTerminator(text.charCodeAt(at))) at++;
    if (at === length) break;
    while (at < length && !isTerminator(text.charCodeAt(at))) at++;
    while (at < length && isTerminator(text.charCodeAt(at))) at++;
    while (at < length && isBlank(text.charCodeAt(at))) at++;
    ends.push(at);
  }
  if (ends.length > 0) ends[ends.length - 1] = length;
  else if (length > 0) ends.push(length);
  return ends;
}

/** The sentences of a text, which together are the whole text. */
export function splitSentences(text: string): string[] {
  let from = 0;
  return sentenceEnds(text).map((end) => text.slice(from, (from = end)));
}

/** The length of text[from, to) once trimmed, without building the string. */
function trimmedLength(text: string, from: number, to: number): number {
  while (from < to && isBlank(text.charCodeAt(from))) from++;
  while (to > from && isBlank(text.charCodeAt(to - 1))) to--;
  return to - from;
}

/**
 * Cuts the pieces of text[from, to) that the limit forces out at whitespace, and returns where the
 * remainder starts. A single word longer than the limit is never broken.
 */
function cutAtWhitespace(text: string, from: number, to: number, limit: number, emit: (from: number, to: number) => void): number {
  let start = from;
  let at = from;
  for (;;) {
    while (at < to && isBlank(text.charCodeAt(at))) at++;
    if (at === to) return start;
    const word = at;
    while (at < to && !isBlank(text.charCodeAt(at))) at++;
    if (trimmedLength(text, start, at) > limit) {
      emit(start, word);
      start = word;
    }
  }
}

/**
 * Cuts a text into pieces of at most `limit` units, packing whole sentences while they fit and
 * dividing a longer sentence at whitespace. Pieces are trimmed and never blank.
 */
export function chunkText(text: string, limit: number): string[] {
  const pieces: string[] = [];
  const emit = (from: number, to: number) => {
    const piece = text.slice(from, to).trim();
    if (piece !== '') pieces.push(piece);
  };
  // The current piece is text[start, from); the sentence under test is text[from, end).
  let start = 0;
  let from = 0;
  for (const end of sentenceEnds(text)) {
    if (trimmedLength(text, start, end) > limit) {
      emit(start, from);
      start = trimmedLength(text, from, end) <= limit ? from : cutAtWhitespace(text, from, end, limit, emit);
    }
    from = end;
  }
  emit(start, text.length);
  return pieces;
}

/**
 * Receives one subtitle-sized piece: the segment it comes from, its times and trimmed text, and
 * whether it is the whole segment.
 */
export type SentencePieceVisitor = (segment: Segment, start: number, end: number, text: string, whole: boolean) => void;

/** Shares the segment's time among the pieces in proportion to their lengths, end to end. */
function visitTimedPieces(segment: Segment, pieces: string[], visit: SentencePieceVisitor): void {
  const total = pieces.reduce((sum, piece) => sum + piece.length, 0);
  const span = segment.end - segment.start;
  let start = segment.start;
  pieces.forEach((text, index) => {
    const end = index === pieces.length - 1 ? segment.end : start + (span * text.length) / total;
    visit(segment, start, end, text, false);
    start = end;
  });
}

/**
 * Walks the subtitle-sized pieces of the segments in order: each joined piece of a segment with
 * consistent parts, a short segment whole, and a long one cut at sentence ends (or at whitespace)
 * with its time shared out. Empty segments give nothing. The export rows walk the same pieces
 * without making segments of them.
 */
export function visitSentencePieces(segments: readonly Segment[], visit: SentencePieceVisitor): void {
  for (const segment of segments) {
    const text = segment.text.trim();
    if (text === '') continue;
    if (partsConsistent(segment)) {
      for (const part of segment.parts!) visit(segment, part.start, part.end, part.text.trim(), false);
    } else if (text.length <= MAX_WHOLE_SEGMENT) {
      visit(segment, segment.start, segment.end, text, true);
    } else {
      visitTimedPieces(segment, chunkText(text, PIECE_LIMIT), visit);
    }
  }
}

/** The segment with its trimmed text and no parts; the same object when it already is that. */
function wholeSegment(segment: Segment, text: string): Segment {
  if (segment.text === text && segment.parts === undefined) return segment;
  const { parts: _stale, ...rest } = segment;
  return { ...rest, text };
}

/**
 * Short segments for subtitles, each no longer than one sentence or about one subtitle line. A piece
 * cut from a segment gets a fresh id and the segment's speaker; a segment that stays whole keeps its
 * id (and stays the same object when it needs no trimming).
 */
export function splitIntoSentences(segments: readonly Segment[]): Segment[] {
  const result: Segment[] = [];
  visitSentencePieces(segments, (segment, start, end, text, whole) => {
    if (whole) {
      result.push(wholeSegment(segment, text));
      return;
    }
    const piece: Segment = { id: newId(), start, end, text };
    if (segment.speaker !== undefined) piece.speaker = segment.speaker;
    result.push(piece);
  });
  return result;
}
