/**
 * Laying out one segment as cues: which words each cue holds and how its lines break. This depends
 * only on the segment and the rules; timing the cues needs their neighbours. Callers that lay out the
 * same segments again and again (the editor's subtitle check) keep the layouts in a cache keyed by
 * segment, which edits leave intact for every segment they do not touch.
 */
import type { Segment } from '../transcript';
import { breakLines, LineMeasure } from './cue_lines';
import { cueTokens, type CueToken } from './cue_tokens';

export interface CueRules {
  /** Columns per line (a full-width character takes two). */
  maxLineWidth: number;
  maxLines: number;
  /** Seconds. */
  maxDuration: number;
  /**
   * Seconds; reached by borrowing from the pause after the cue (never overlapping the next one), else
   * by spreading the segment's words anew or taking time from a long cue of the same segment.
   */
  minDuration: number;
  /** Seconds between one cue's end and the next one's start. */
  minGap: number;
  /** Characters per second a viewer can read; the time a cue asks for, and the subtitle check's limit. */
  maxCharsPerSecond: number;
}

export const DEFAULT_CUE_RULES: Readonly<CueRules> = Object.freeze({
  maxLineWidth: 42,
  maxLines: 2,
  maxDuration: 7,
  minDuration: 1,
  minGap: 0.08,
  maxCharsPerSecond: 17,
});

/** A cue before timing: the tokens of its lines and the span its words are spoken in. */
export interface CueLayout {
  segment: Segment;
  lines: CueToken[][];
  start: number;
  end: number;
  /** Columns of text, blanks inside lines included: what reading speed counts. */
  characters: number;
}

/** Seconds as the whole milliseconds cues are written in. */
export const toMillis = (seconds: number) => Math.max(0, Math.round(seconds * 1000));

/** A segment's tokens and what any way of cutting them into cues asks of them. */
export class SegmentWords {
  readonly tokens: CueToken[];
  readonly measure: LineMeasure;

  /** `lead` gives the columns a speaker's name takes before a cue's first line. */
  constructor(
    readonly segment: Segment,
    readonly rules: CueRules,
    readonly lead: number,
  ) {
    this.tokens = cueTokens(segment);
    this.measure = new LineMeasure(this.tokens);
  }

  /** Whether tokens[from, to) make one cue: a single token always does. */
  fits(from: number, to: number): boolean {
    const { rules, tokens } = this;
    return (
      to - from <= 1 ||
      (this.measure.linesNeeded(from, to, rules.maxLineWidth, this.lead) <= rules.maxLines && tokens[to - 1].end - tokens[from].start <= rules.maxDuration)
    );
  }

  /**
   * The end of the longest cue that can start at `from`: `fits(from, to)` for every `to` up to it.
   * Counted as `fits` counts, a token at a time, for callers that try every cue from one start.
   */
  reach(from: number): number {
    const { measure, rules, tokens } = this;
    let lines = 1;
    let lineFrom = from;
    let to = from + 1;
    for (; to < tokens.length; to++) {
      if (measure.width(lineFrom, to + 1) + (lines === 1 ? this.lead : 0) > rules.maxLineWidth) {
        lines++;
        lineFrom = to;
      }
      if (lines > rules.maxLines || tokens[to].end - tokens[from].start > rules.maxDuration) break;
    }
    return to;
  }

  /** The cue of tokens[from, to), its lines broken. */
  layout(from: number, to: number): CueLayout {
    const { measure, rules, tokens } = this;
    const breaks = breakLines(measure, tokens, from, to, rules.maxLineWidth, rules.maxLines, this.lead);
    const lines: CueToken[][] = [];
    let lineFrom = from;
    let characters = 0;
    for (const lineEnd of [...breaks, to]) {
      lines.push(tokens.slice(lineFrom, lineEnd));
      characters += measure.width(lineFrom, lineEnd);
      lineFrom = lineEnd;
    }
    return { segment: this.segment, lines, start: tokens[from].start, end: tokens[to - 1].end, characters };
  }
}

/**
 * A segment cut into cues: its words and, for each cue, the index after its last token. Breaking
 * the lines costs most, so it waits until the cuts are final and the layouts are asked for.
 */
export class SegmentCues {
  private laidOut: CueLayout[] | undefined;

  constructor(
    readonly words: SegmentWords,
    readonly ends: readonly number[],
  ) {}

  get layouts(): CueLayout[] {
    if (this.laidOut === undefined) {
      const { words, ends } = this;
      this.laidOut = ends.map((end, index) => words.layout(index === 0 ? 0 : ends[index - 1], end));
    }
    return this.laidOut;
  }
}

/**
 * The cues of one segment. A cue grows word by word while its lines fit and it lasts no longer than
 * the maximum; when it must end, it ends after a clause in its second half if there is one. A cue also
 * ends with a sentence when the next sentence would not fit in it whole.
 */
export function fillCues(segment: Segment, rules: CueRules, lead = 0): SegmentCues {
  const words = new SegmentWords(segment, rules, lead);
  const tokens = words.tokens;
  const ends: number[] = [];
  let from = 0;
  for (let at = 0; at < tokens.length; at++) {
    while (at > from && !words.fits(from, at + 1)) {
      let cut = at;
      for (let back = at - 1; back > from + (at - from) / 2; back--) {
        if (tokens[back].stop !== null) {
          cut = back + 1;
          break;
        }
      }
      ends.push(cut);
      from = cut;
    }
    if (tokens[at].stop === 'sentence' && at + 1 < tokens.length && at + 1 > from) {
      let last = at + 1;
      while (last < tokens.length - 1 && tokens[last].stop !== 'sentence') last++;
      if (!words.fits(from, last + 1)) {
        ends.push(at + 1);
        from = at + 1;
      }
    }
  }
  if (from < tokens.length) ends.push(tokens.length);
  return new SegmentCues(words, ends);
}
