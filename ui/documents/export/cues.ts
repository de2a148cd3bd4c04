/**
 * Subtitle cues that follow the usual broadcast rules: lines of limited width, a limited number of
 * lines per cue, cues neither too long nor too short on screen, a small gap between cues, and enough
 * time to read them. Cues never cross a segment, so a change of speaker always starts a new cue.
 * Each segment is laid out on its own (cue_layout.ts); here the cues are timed against their neighbours.
 */
import type { Segment } from '../transcript';
import { layoutSegment, toMillis, type CueLayout, type CueRules } from './cue_layout';
import type { CueToken } from './cue_tokens';

export { DEFAULT_CUE_RULES, type CueRules } from './cue_layout';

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
