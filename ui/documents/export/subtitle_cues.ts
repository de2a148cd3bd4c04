/** What the SubRip and WebVTT writers share when they lay cues out by the rules. */
import type { Segment, Transcript } from '../transcript';
import { displayWidth, type CueToken } from './cue_tokens';
import { buildCues, lineText, type Cue } from './cues';
import type { ExportOptions, SubtitleLayout } from './formats';
import { isRightToLeft } from './rows';
import { speakerName } from '../names';

/** The name a segment's cues show, or '' when names are off or it has no speaker. */
export function cueSpeaker(transcript: Transcript, segment: Segment, options: ExportOptions): string {
  return options.speakers && segment.speaker ? speakerName(transcript, segment.speaker, options.labels.speaker) : '';
}

/** The cues of a transcript; `lead` is the text written before a cue's first line, if any. */
export function ruledCues(transcript: Transcript, layout: SubtitleLayout, lead: (segment: Segment) => string): Cue[] {
  return buildCues(transcript.segments, layout.rules, transcript.duration, (segment) => displayWidth(lead(segment)));
}

const FIRST_LETTER = /\p{L}/u;
const RIGHT_TO_LEFT_LETTER = /[\u0590-\u08ff\ufb1d-\ufdff\ufe70-\ufefc]/;
/** U+200F RIGHT-TO-LEFT MARK: sets a line's direction for players that take it from the first letter. */
const RLM = '\u200f';

/**
 * A right-to-left line that begins with a left-to-right letter (a speaker's name, a Latin word) would
 * be laid out left to right by players that take the direction from the first letter; a mark at its
 * start keeps it right to left.
 */
export function directedLine(line: string): string {
  if (!isRightToLeft(line)) return line;
  const first = FIRST_LETTER.exec(line);
  return first && !RIGHT_TO_LEFT_LETTER.test(first[0]) ? RLM + line : line;
}

/** A cue's lines as text, the lead before the first line. */
export function cueLines(cue: Cue, lead: string, word?: (token: CueToken) => string): string[] {
  return cue.lines.map((line, index) => directedLine((index === 0 ? lead : '') + lineText(line, word)));
}
