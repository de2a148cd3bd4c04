/**
 * The one shape of a transcript, shared by the engines, the editor, the exports and project files,
 * and the rule by which two pieces of text are joined.
 *
 * Every operation over transcripts is pure: inputs are never changed, and a segment an operation does
 * not touch comes back as the same object, so the editor can skip rows whose segment kept its identity.
 * Text lengths and positions count UTF-16 code units, the unit of the editor's caret.
 */

/** The timing of one piece a segment was joined from. */
export interface SegmentPart {
  start: number;
  end: number;
  text: string;
}

export interface Segment {
  id: string;
  /** Seconds into the audio. */
  start: number;
  end: number;
  /** As typed or delivered: may carry outer blanks, may be empty after editing. */
  text: string;
  /** Absent (never empty) when no speaker is known. */
  speaker?: string;
  /** Only on segments joined from two or more pieces; trusted only while `partsConsistent`. */
  parts?: SegmentPart[];
  /** When each word was spoken, where the engine told; absent when it did not. */
  words?: Word[];
}

/** One word of a segment and when it was spoken, in seconds into the audio. */
export interface Word {
  start: number;
  end: number;
  text: string;
}

/** What an engine makes of the speech: text in the language spoken, or an English translation of it. */
export type TranscriptionTask = 'transcribe' | 'translate';

/** A task as stored in a file or a setting, or sent by the host: anything unknown means transcribe. */
export function taskOf(value: unknown): TranscriptionTask {
  return value === 'translate' ? 'translate' : 'transcribe';
}

export interface Transcript {
  segments: Segment[];
  /** Seconds; 0 when the engine gave none. */
  duration: number;
  /** Display name of the engine that produced it. */
  engine: string;
  /** Language code of the text, or "auto". */
  language: string;
  /** Only on translations: the code of the language spoken, when it was given or detected. */
  sourceLanguage?: string;
  /** Speaker label to the name the user gave it (possibly empty). */
  speakers: Record<string, string>;
  /** ISO 8601, UTC, with milliseconds. */
  createdAt: string;
}

/** A random UUID; a time-based fallback where the page has no cryptographic source (insecure origins). */
export function newId(): string {
  const source = globalThis.crypto as Crypto | undefined;
  if (typeof source?.randomUUID === 'function') return source.randomUUID();
  return Math.random().toString(36).slice(2) + Date.now().toString(36);
}

/** Punctuation that attaches to the preceding word. */
const CLOSING_PUNCTUATION = ',.;:!?)';

/**
 * CJK symbols, kana and ideographs (U+3000–U+9FFF) and half-/full-width forms (U+FF00–U+FFEF):
 * scripts written without spaces between words.
 */
export function endsWithUnspacedScript(text: string): boolean {
  if (text === '') return false;
  const unit = text.charCodeAt(text.length - 1);
  return (unit >= 0x3000 && unit <= 0x9fff) || (unit >= 0xff00 && unit <= 0xffef);
}

/** True when two non-empty texts join without a space: before closing punctuation or after CJK text. */
export function joinsWithoutSpace(first: string, second: string): boolean {
  return CLOSING_PUNCTUATION.includes(second[0]) || endsWithUnspacedScript(first);
}

/** Joins two (trimmed) texts with one space, or none before closing punctuation or after CJK text. */
export function joinText(first: string, second: string): string {
  if (first === '') return second;
  if (second === '') return first;
  return joinsWithoutSpace(first, second) ? first + second : `${first} ${second}`;
}

/** The trimmed texts of the pieces, joined from left to right. */
export function joinPieceTexts(parts: readonly SegmentPart[]): string {
  return parts.reduce((text, part) => joinText(text, part.text.trim()), '');
}

/** True while the parts still spell the segment's text; an edited text makes them stale. */
export function partsConsistent(segment: Segment): boolean {
  const parts = segment.parts;
  return parts !== undefined && parts.length > 0 && joinPieceTexts(parts) === segment.text.trim();
}

/** The pieces a segment stands for: its parts while they are trusted, else the segment itself. */
export function segmentPieces(segment: Segment): SegmentPart[] {
  if (partsConsistent(segment)) return segment.parts!;
  return [{ start: segment.start, end: segment.end, text: segment.text.trim() }];
}

/** Every non-empty segment text, trimmed, one per line. */
export function plainText(segments: readonly Segment[]): string {
  return segments
    .map((segment) => segment.text.trim())
    .filter((text) => text !== '')
    .join('\n');
}
