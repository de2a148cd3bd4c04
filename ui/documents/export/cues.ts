/**
 * Subtitle cues that follow the usual broadcast rules: lines of limited width, a limited number of
 * lines per cue, cues neither too long nor too short on screen, a small gap between cues, and enough
 * time to read them. Cues never cross a segment, so a change of speaker always starts a new cue.
 *
 * Laying out a segment (its cues and lines) depends only on the segment and the rules; timing the
 * cues needs their neighbours. Callers that lay out the same segments again and again (the editor's
 * subtitle check) keep the layouts in a cache keyed by segment, which edits leave intact for every
 * segment they do not touch.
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
  /** Seconds; reached by borrowing from the pause before the next cue, never overlapping it. */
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

export interface Cue extends CueLayout {
  /** Seconds, whole milliseconds, as written. */
  shownFrom: number;
  shownUntil: number;
}

/** The text of one line, tokens joined by their blanks. */
export function lineText(line: readonly CueToken[], word: (token: CueToken) => string = (token) => token.text): string {
  let text = '';
  line.forEach((token, index) => {
    text += (index > 0 && token.spaced ? ' ' : '') + word(token);
  });
  return text;
}

function layoutOf(segment: Segment, tokens: CueToken[], measure: LineMeasure, from: number, to: number, rules: CueRules, lead: number): CueLayout {
  const breaks = breakLines(measure, tokens, from, to, rules.maxLineWidth, rules.maxLines, lead);
  const lines: CueToken[][] = [];
  let lineFrom = from;
  let characters = 0;
  for (const lineEnd of [...breaks, to]) {
    lines.push(tokens.slice(lineFrom, lineEnd));
    characters += measure.width(lineFrom, lineEnd);
    lineFrom = lineEnd;
  }
  return { segment, lines, start: tokens[from].start, end: tokens[to - 1].end, characters };
}

/**
 * The cues of one segment. A cue grows word by word while its lines fit and it lasts no longer than
 * the maximum; when it must end, it ends after a clause in its second half if there is one. A cue also
 * ends with a sentence when the next sentence would not fit in it whole.
 */
export function layoutSegment(segment: Segment, rules: CueRules, lead = 0): CueLayout[] {
  const tokens = cueTokens(segment);
  if (tokens.length === 0) return [];
  const measure = new LineMeasure(tokens);
  const fits = (from: number, to: number) =>
    to - from <= 1 ||
    (measure.linesNeeded(from, to, rules.maxLineWidth, lead) <= rules.maxLines && tokens[to - 1].end - tokens[from].start <= rules.maxDuration);

  const layouts: CueLayout[] = [];
  const close = (from: number, to: number) => layouts.push(layoutOf(segment, tokens, measure, from, to, rules, lead));
  let from = 0;
  for (let at = 0; at < tokens.length; at++) {
    while (at > from && !fits(from, at + 1)) {
      let cut = at;
      for (let back = at - 1; back > from + (at - from) / 2; back--) {
        if (tokens[back].stop !== null) {
          cut = back + 1;
          break;
        }
      }
      close(from, cut);
      from = cut;
    }
    if (tokens[at].stop === 'sentence' && at + 1 < tokens.length && at + 1 > from) {
      let last = at + 1;
      while (last < tokens.length - 1 && tokens[last].stop !== 'sentence') last++;
      if (!fits(from, last + 1)) {
        close(from, at + 1);
        from = at + 1;
      }
    }
  }
  if (from < tokens.length) close(from, tokens.length);
  return layouts;
}

const toMillis = (seconds: number) => Math.max(0, Math.round(seconds * 1000));

/**
 * Times the laid-out cues, in order. A cue shows from its first word to its last; when that is shorter
 * than the minimum, or too short to read at the limit, it stays longer, as far as the gap before the
 * next cue allows and never beyond the maximum; it always ends the minimum gap before the next cue.
 * `duration` (0 when unknown) bounds the last cue.
 */
export function timeCues(layouts: readonly CueLayout[], rules: CueRules, duration: number): Cue[] {
  const gap = toMillis(rules.minGap);
  const end = toMillis(duration);
  return layouts.map((layout, index) => {
    const start = toMillis(layout.start);
    let until = Math.max(start, toMillis(layout.end));
    const next = layouts[index + 1];
    const nextStart = next ? toMillis(next.start) : undefined;
    const room = nextStart !== undefined ? nextStart - gap : end > start ? end : Infinity;
    const longest = start + toMillis(rules.maxDuration);
    const readable = start + Math.ceil((layout.characters * 1000) / Math.max(1, rules.maxCharsPerSecond));
    const wanted = Math.min(longest, Math.max(until, start + toMillis(rules.minDuration), readable));
    if (wanted > until) until = Math.max(until, Math.min(wanted, room));
    if (until > room && room > start) until = room;
    if (until > longest) until = longest;
    if (until <= start) until = start + 1;
    // Written out rather than spread: this runs for every cue of every export.
    return { segment: layout.segment, lines: layout.lines, start: layout.start, end: layout.end, characters: layout.characters, shownFrom: start / 1000, shownUntil: until / 1000 };
  });
}

/** Every segment's cues, timed. `lead` gives the columns a speaker's name takes before a cue's text. */
export function buildCues(segments: readonly Segment[], rules: CueRules, duration: number, lead: (segment: Segment) => number = () => 0): Cue[] {
  const layouts: CueLayout[] = [];
  for (const segment of segments) layouts.push(...layoutSegment(segment, rules, lead(segment)));
  return timeCues(layouts, rules, duration);
}
