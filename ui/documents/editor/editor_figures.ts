/**
 * Figures the editor derives from a transcript. Each keystroke makes a new transcript in which only
 * one segment is new, so the per-segment results are remembered by segment object: a keystroke costs
 * one segment's work plus a sum, whatever the length of the transcript.
 */
import type { Segment, Transcript } from '../transcript';
import { replacedRange } from './segment_diff';

const wordsBySegment = new WeakMap<Segment, number>();

/** Whitespace-separated words: the starts of runs of non-blank characters. */
export function countWords(text: string): number {
  let words = 0;
  let inWord = false;
  for (let index = 0; index < text.length; index++) {
    const code = text.charCodeAt(index);
    const blank = code === 32 || (code >= 9 && code <= 13) || (code >= 128 && WHITESPACE.test(text[index]));
    if (!blank && !inWord) words += 1;
    inWord = !blank;
  }
  return words;
}

const WHITESPACE = /\s/;

function segmentWords(segment: Segment): number {
  let words = wordsBySegment.get(segment);
  if (words === undefined) {
    words = countWords(segment.text);
    wordsBySegment.set(segment, words);
  }
  return words;
}

export function wordCount(segments: readonly Segment[]): number {
  let total = 0;
  for (const segment of segments) total += segmentWords(segment);
  return total;
}

/**
 * A sum over the segments kept up to date from the segments an edit replaced, so that a keystroke
 * costs one comparison of references per segment instead of a measure of each.
 */
export class SegmentTotal {
  private segments: readonly Segment[] = [];
  private total = 0;

  constructor(private readonly measure: (segment: Segment) => number) {}

  of(segments: readonly Segment[]): number {
    if (segments === this.segments) return this.total;
    const { start, removed, added } = replacedRange(this.segments, segments);
    for (let index = start; index < start + removed; index++) this.total -= this.measure(this.segments[index]);
    for (let index = start; index < start + added; index++) this.total += this.measure(segments[index]);
    this.segments = segments;
    return this.total;
  }
}

export function wordTotal(): SegmentTotal {
  return new SegmentTotal(segmentWords);
}

/** What a find text is compared with: lower-cased in the user's locale. */
export interface Needle {
  text: string;
  locale: string;
}

export function needleOf(findText: string, locale: string): Needle | null {
  return findText === '' ? null : { text: lowerCase(findText, locale), locale };
}

/** Languages whose lower case differs from the general rules (dotted and dotless i, Lithuanian accents). */
const SPECIAL_CASING = /^(tr|az|lt)\b/i;

/** Lower case in the locale; the general rules, which are much faster, wherever they give the same. */
function lowerCase(text: string, locale: string): string {
  return SPECIAL_CASING.test(locale) ? text.toLocaleLowerCase(locale) : text.toLowerCase();
}

const lowerBySegment = new WeakMap<Segment, { locale: string; lower: string }>();

/** True when the segment's text holds the find text, both lower-cased in the same locale. */
export function segmentMatches(segment: Segment, needle: Needle | null): boolean {
  if (needle === null) return false;
  let cached = lowerBySegment.get(segment);
  if (cached === undefined || cached.locale !== needle.locale) {
    cached = { locale: needle.locale, lower: lowerCase(segment.text, needle.locale) };
    lowerBySegment.set(segment, cached);
  }
  return cached.lower.includes(needle.text);
}

/** Counts matching segments, following edits; a new find text needs a new one. */
export function matchTotal(needle: Needle | null): SegmentTotal {
  return new SegmentTotal((segment) => (segmentMatches(segment, needle) ? 1 : 0));
}

export function matchCount(segments: readonly Segment[], needle: Needle | null): number {
  if (needle === null) return 0;
  let count = 0;
  for (const segment of segments) if (segmentMatches(segment, needle)) count += 1;
  return count;
}

/** The transcript's duration, or the end of its last segment when the engine gave none. */
export function transcriptDuration(transcript: Transcript): number {
  if (transcript.duration > 0) return transcript.duration;
  const last = transcript.segments[transcript.segments.length - 1];
  return last ? last.end : 0;
}

/** The first segment in list order being heard at that time, or null. */
export function activeSegmentAt(segments: readonly Segment[], time: number): string | null {
  for (const segment of segments) if (segment.start <= time && segment.end > time) return segment.id;
  return null;
}

const SPEAKER_COLOURS = ['#1667A8', '#F26B4F', '#17B3A9', '#8B5CF6', '#D97706', '#DB2777'] as const;

const speakerIndex = (label: string) => label.charCodeAt(0) % SPEAKER_COLOURS.length;

/** A label's colour, chosen by its first character so that it stays the same in every row and run. */
export function speakerColour(label: string): string {
  return SPEAKER_COLOURS[speakerIndex(label)];
}

/**
 * The same colour for a label written in it: a shade of it that reads on the theme's fields (the
 * palette's `--speaker-text-N`), since some of the six are too light on white or too dark on navy.
 */
export function speakerTextColour(label: string): string {
  return `var(--speaker-text-${speakerIndex(label)})`;
}
