/**
 * WebVTT files as cues: the header, then cues with an optional identifier and cue settings; notes,
 * styles and regions are passed over. Voice tags give the speaker, inline timestamps the words, and
 * every other tag is dropped; character references are decoded.
 */
import type { ReadCue } from './srt_reader';
import { fileLines, readTiming, SubtitleSyntaxError, textBlocks, withoutLeadingMarks } from './subtitle_text';

const NAMED: Record<string, string> = { amp: '&', lt: '<', gt: '>', quot: '"', apos: "'", nbsp: '\u00a0', lrm: '\u200e', rlm: '\u200f' };

function decodeReferences(text: string): string {
  return text.replace(/&(#x[0-9a-f]+|#\d+|[a-z]+);/gi, (whole, name: string) => {
    if (name[0] === '#') {
      const code = name[1] === 'x' || name[1] === 'X' ? parseInt(name.slice(2), 16) : Number(name.slice(1));
      return code > 0 && code <= 0x10ffff ? String.fromCodePoint(code) : whole;
    }
    return NAMED[name.toLowerCase()] ?? whole;
  });
}

const TAG = /<([^>]*)>/g;
const TIMESTAMP = /^(?:(\d+):)?(\d{2}):(\d{2})\.(\d{3})$/;

function timestampSeconds(tag: string): number | null {
  const match = TIMESTAMP.exec(tag.trim());
  if (!match) return null;
  return Number(match[1] ?? 0) * 3600 + Number(match[2]) * 60 + Number(match[3]) + Number(match[4]) / 1000;
}

/** A cue's payload as lines, the first voice's name, and word times when it carries timestamps. */
function readPayload(payload: string[], start: number, end: number): Pick<ReadCue, 'lines' | 'voice' | 'words'> {
  let voice: string | undefined;
  // Pieces of text, each with the time it starts at.
  const chunks: { at: number; text: string }[] = [{ at: start, text: '' }];
  let timed = false;
  payload.forEach((rawLine, index) => {
    const line = withoutLeadingMarks(rawLine);
    if (index > 0) chunks[chunks.length - 1].text += '\n';
    let from = 0;
    for (const match of line.matchAll(TAG)) {
      chunks[chunks.length - 1].text += line.slice(from, match.index);
      from = match.index! + match[0].length;
      const tag = match[1];
      const time = timestampSeconds(tag);
      if (time !== null) {
        timed = true;
        chunks.push({ at: Math.min(end, Math.max(start, time)), text: '' });
      } else if (voice === undefined && /^v[.\s]/.test(tag)) {
        voice = tag.replace(/^v(?:\.[^\s]*)?\s*/, '').trim() || undefined;
      }
    }
    chunks[chunks.length - 1].text += line.slice(from);
  });
  const text = decodeReferences(chunks.map((chunk) => chunk.text).join(''));
  const lines = text
    .split('\n')
    .map((line) => withoutLeadingMarks(line).trim())
    .filter((line) => line !== '');
  const result: Pick<ReadCue, 'lines' | 'voice' | 'words'> = { lines };
  if (voice !== undefined) result.voice = decodeReferences(voice);
  if (timed) result.words = chunkWords(chunks, end);
  return result;
}

/** Words from timed pieces: a piece's words share its time, from its timestamp to the next one's. */
function chunkWords(chunks: { at: number; text: string }[], end: number): ReadCue['words'] {
  const words: NonNullable<ReadCue['words']> = [];
  chunks.forEach((chunk, index) => {
    const until = index + 1 < chunks.length ? chunks[index + 1].at : end;
    const pieces = decodeReferences(chunk.text).split(/\s+/).filter((piece) => piece !== '');
    const letters = pieces.reduce((sum, piece) => sum + piece.length, 0);
    let at = chunk.at;
    for (const piece of pieces) {
      const next = at + ((until - chunk.at) * piece.length) / Math.max(1, letters);
      words.push({ start: at, end: next, text: piece });
      at = next;
    }
  });
  return words;
}

export function readWebVtt(text: string): ReadCue[] {
  const lines = fileLines(text);
  if (!/^WEBVTT(?:[ \t].*)?$/.test(lines[0] ?? '')) throw new SubtitleSyntaxError(1, 'header', (lines[0] ?? '').trim());
  const cues: ReadCue[] = [];
  const [, ...blocks] = textBlocks(lines);
  for (const block of blocks) {
    const first = block.lines[0];
    if (/^(?:NOTE|STYLE|REGION)(?:[ \t]|$)/.test(first)) continue;
    const at = first.includes('-->') ? 0 : 1;
    const timingLine = block.lines[at];
    const timing = timingLine === undefined ? null : readTiming(timingLine);
    if (!timing) throw new SubtitleSyntaxError(block.line + at, 'time', (timingLine ?? first).trim());
    cues.push({ ...timing, ...readPayload(block.lines.slice(at + 1), timing.start, timing.end) });
  }
  return cues;
}
