/**
 * What reading SubRip and WebVTT files shares: lines without the byte-order mark and with any line
 * ends, blocks between blank lines, cue times, and a failure that names the line.
 */

/** A file that cannot be read as subtitles; `line` counts from 1. */
export class SubtitleSyntaxError extends Error {
  constructor(
    readonly line: number,
    readonly problem: 'header' | 'time' | 'empty',
    readonly text: string,
  ) {
    super(`line ${line}: ${problem === 'header' ? 'no WEBVTT header' : problem === 'time' ? 'not a cue time' : 'no cues'}: ${text}`);
    this.name = 'SubtitleSyntaxError';
  }
}

export interface TextBlock {
  /** Line number (from 1) of the block's first line. */
  line: number;
  lines: string[];
}

/** The file's lines, the byte-order mark dropped, CR LF and lone CR read as line feeds. */
export function fileLines(text: string): string[] {
  return text.replace(/^\uFEFF/, '').split(/\r\n|\r|\n/);
}

/** Runs of non-blank lines. */
export function textBlocks(lines: readonly string[]): TextBlock[] {
  const blocks: TextBlock[] = [];
  let current: TextBlock | null = null;
  lines.forEach((line, index) => {
    if (line.trim() === '') {
      current = null;
      return;
    }
    if (current === null) {
      current = { line: index + 1, lines: [] };
      blocks.push(current);
    }
    current.lines.push(line);
  });
  return blocks;
}

/** [hh:]mm:ss[,.]mmm; hours may be left out and take more than two digits. */
const TIME = String.raw`(?:(\d+):)?(\d{1,2}):(\d{1,2})(?:[,.](\d{1,3}))?`;
const TIMING = new RegExp(String.raw`^\s*${TIME}\s*-->\s*${TIME}(?:\s+(.*))?$`);

function seconds(hours: string | undefined, minutes: string, secs: string, millis: string | undefined): number {
  const fraction = millis === undefined ? 0 : Number(millis.padEnd(3, '0')) / 1000;
  return Number(hours ?? 0) * 3600 + Number(minutes) * 60 + Number(secs) + fraction;
}

/** A cue's start and end, or null when the line is no timing line. Cue settings after it are passed over. */
export function readTiming(line: string): { start: number; end: number } | null {
  const match = TIMING.exec(line);
  if (!match) return null;
  const start = seconds(match[1], match[2], match[3], match[4]);
  const end = seconds(match[5], match[6], match[7], match[8]);
  return { start, end: Math.max(start, end) };
}

/** Direction marks at a line's start were put there for players; the text itself does not hold them. */
export function withoutLeadingMarks(line: string): string {
  return line.replace(/^[\u200e\u200f]+/, '');
}
