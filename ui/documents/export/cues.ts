/**
 * Subtitle cues that follow the usual broadcast rules: lines of limited width, a limited number of
 * lines per cue, cues neither too long nor too short on screen, a small gap between cues, and enough
 * time to read them. Cues never cross a segment, so a change of speaker always starts a new cue.
 * Each segment is cut into cues on its own (cue_layout.ts), cut anew where a cue would be too short
 * (cue_spread.ts); here the cues are timed against their neighbours.
 */
import type { Segment } from '../transcript';
import { fillCues, toMillis, type CueLayout, type CueRules, type SegmentCues } from './cue_layout';
import { firstStart, settleCues, settledLayouts } from './cue_spread';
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

/** Milliseconds a viewer needs to read this many characters at the limit. */
const readingTime = (characters: number, rules: CueRules) => Math.ceil((characters * 1000) / Math.max(1, rules.maxCharsPerSecond));

/**
 * Times the laid-out cues, in order. A cue shows from its first word to its last; when that is shorter
 * than the minimum, or too short to read at the limit, it stays longer, as far as the gap before the
 * next cue allows and never beyond the maximum; it always ends the minimum gap before the next cue.
 * A cue still shorter than the minimum then takes time from its segment's other cues (`lendTime`).
 * `duration` (0 when unknown) bounds the last cue.
 */
export function timeCues(layouts: readonly CueLayout[], rules: CueRules, duration: number): Cue[] {
  const gap = toMillis(rules.minGap);
  const end = toMillis(duration);
  const shownFrom = new Array<number>(layouts.length);
  const shownUntil = new Array<number>(layouts.length);
  for (let index = 0; index < layouts.length; index++) {
    const layout = layouts[index];
    const start = toMillis(layout.start);
    let until = Math.max(start, toMillis(layout.end));
    const next = layouts[index + 1];
    const nextStart = next ? toMillis(next.start) : undefined;
    const room = nextStart !== undefined ? nextStart - gap : end > start ? end : Infinity;
    const longest = start + toMillis(rules.maxDuration);
    const readable = start + readingTime(layout.characters, rules);
    const wanted = Math.min(longest, Math.max(until, start + toMillis(rules.minDuration), readable));
    if (wanted > until) until = Math.max(until, Math.min(wanted, room));
    if (until > room && room > start) until = room;
    if (until > longest) until = longest;
    if (until <= start) until = start + 1;
    shownFrom[index] = start;
    shownUntil[index] = until;
  }
  lendTime(layouts, shownFrom, shownUntil, rules);
  // Written out rather than spread: this runs for every cue of every export.
  return layouts.map((layout, index) => ({
    segment: layout.segment,
    lines: layout.lines,
    start: layout.start,
    end: layout.end,
    characters: layout.characters,
    shownFrom: shownFrom[index] / 1000,
    shownUntil: shownUntil[index] / 1000,
  }));
}

/**
 * A cue left shorter than the minimum although its segment's words were spread as well as they could
 * be (a long pause inside the segment forced the cut) takes the time it lacks from its neighbours in
 * the segment: it shows before its first word is spoken, into the pause or into the end of the cue
 * before when that cue is on screen longer than it needs; failing that, the next cue shows that much
 * later. Time is never taken across segments, so no text is shown over another segment's speech.
 * `from` and `until` are the cues' times in milliseconds, changed in place.
 */
function lendTime(layouts: readonly CueLayout[], from: number[], until: number[], rules: CueRules): void {
  const minimum = toMillis(rules.minDuration);
  const gap = toMillis(rules.minGap);
  const needs = (index: number) => Math.min(toMillis(rules.maxDuration), Math.max(minimum, readingTime(layouts[index].characters, rules)));
  for (let index = 0; index < layouts.length; index++) {
    if (until[index] - from[index] >= minimum) continue;
    const segment = layouts[index].segment;
    const before = index - 1;
    if (before >= 0 && layouts[before].segment === segment) {
      const earliest = Math.max(Math.min(until[before], from[before] + needs(before)) + gap, until[index] - minimum);
      if (earliest < from[index]) {
        from[index] = earliest;
        until[before] = Math.min(until[before], earliest - gap);
      }
    }
    const after = index + 1;
    if (until[index] - from[index] < minimum && after < layouts.length && layouts[after].segment === segment) {
      const latest = Math.min(Math.max(from[after], until[after] - needs(after)) - gap, from[index] + minimum);
      if (latest > until[index]) {
        until[index] = latest;
        from[after] = Math.max(from[after], latest + gap);
      }
    }
  }
}

/** Every segment's cues, timed. `lead` gives the columns a speaker's name takes before a cue's text. */
export function buildCues(segments: readonly Segment[], rules: CueRules, duration: number, lead: (segment: Segment) => number = () => 0): Cue[] {
  function* filled() {
    for (const segment of segments) yield fillCues(segment, rules, lead(segment));
  }
  const layouts: CueLayout[] = [];
  const settle = (cut: SegmentCues, until: number, audioEnd: boolean) => settleCues(cut, until, audioEnd).layouts;
  for (const settled of settledLayouts(filled(), firstStart, settle, rules, duration)) for (const layout of settled) layouts.push(layout);
  return timeCues(layouts, rules, duration);
}
