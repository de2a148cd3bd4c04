/** SubRip files as cues: optional numbers, a timing line, text lines; styling tags dropped. */
import { readTiming, SubtitleSyntaxError, textBlocks, fileLines, withoutLeadingMarks } from './subtitle_text';

export interface ReadCue {
  start: number;
  end: number;
  /** The cue's lines, tags and direction marks removed. */
  lines: string[];
  /** A voice name, where the format tells one. */
  voice?: string;
  /** When each word begins, where the file tells (WebVTT timestamps). */
  words?: { start: number; end: number; text: string }[];
}

/** <i>, <b>, <u>, <font …> and the braces of ASS positioning ({\an8}) that many SubRip files carry. */
const STYLING = /<\/?(?:i|b|u|s|font)(?:\s[^>]*)?>|\{\\[^}]*\}/gi;

export function readSubRip(text: string): ReadCue[] {
  const cues: ReadCue[] = [];
  for (const block of textBlocks(fileLines(text))) {
    let at = 0;
    // The cue number is optional in practice; a line that is only digits before a timing line is one.
    if (/^\s*\d+\s*$/.test(block.lines[0]) && block.lines.length > 1) at = 1;
    const timing = readTiming(block.lines[at]);
    if (!timing) throw new SubtitleSyntaxError(block.line + at, 'time', block.lines[at].trim());
    const lines = block.lines
      .slice(at + 1)
      .map((line) => withoutLeadingMarks(line.replace(STYLING, '')).trim())
      .filter((line) => line !== '');
    cues.push({ ...timing, lines });
  }
  return cues;
}
