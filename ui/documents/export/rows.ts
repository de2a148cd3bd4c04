/** What every document writer starts from: the rows of text and the metadata pairs. */
import { speakerName } from '../names';
import { visitSentencePieces } from '../sentences';
import { endsWithUnspacedScript, type Transcript } from '../transcript';
import { shortClock } from './clock';
import type { ExportOptions } from './formats';

export interface ExportRow {
  start: number;
  end: number;
  /** Speaker label; absent when none is known. */
  speaker?: string;
  /** Trimmed, never empty. */
  text: string;
}

export interface MetadataRow {
  label: string;
  value: string;
}

/** Paragraph merging stops at a pause of this length (seconds)… */
const PARAGRAPH_PAUSE = 2.5;
/** …and before a paragraph would span this long. */
const PARAGRAPH_SPAN = 90;

function joinsParagraph(row: ExportRow, next: ExportRow): boolean {
  return (
    next.speaker === row.speaker && next.start - row.end < PARAGRAPH_PAUSE && next.end - row.start < PARAGRAPH_SPAN
  );
}

/**
 * The rows of a document: one per non-empty segment (or per sentence-sized piece, as
 * `splitIntoSentences` cuts them, for subtitles), merged into paragraphs when asked. The paragraph
 * join puts a space before every appended text except after CJK text; unlike `joinText` it ignores
 * what the appended text begins with.
 */
export function exportRows(transcript: Transcript, options: ExportOptions, sentenceLevel: boolean): ExportRow[] {
  const rows: ExportRow[] = [];
  const add = (start: number, end: number, speaker: string | undefined, text: string) => {
    if (text === '') return;
    const row: ExportRow = { start, end, text };
    if (speaker !== undefined) row.speaker = speaker;
    const last = rows[rows.length - 1];
    if (options.paragraphs && last !== undefined && joinsParagraph(last, row)) {
      last.text += endsWithUnspacedScript(last.text) ? text : ` ${text}`;
      last.end = row.end;
    } else {
      rows.push(row);
    }
  };
  if (sentenceLevel) {
    visitSentencePieces(transcript.segments, (segment, start, end, text) => add(start, end, segment.speaker, text));
  } else {
    for (const segment of transcript.segments) add(segment.start, segment.end, segment.speaker, segment.text.trim());
  }
  return rows;
}

/** The creation time in the page's own date-and-time format; the stored text when it is no date. */
function localDateTime(iso: string): string {
  const date = new Date(iso);
  return Number.isNaN(date.getTime()) ? iso : date.toLocaleString();
}

/** The five label–value pairs shown under a document's title. */
export function metadataRows(transcript: Transcript, options: ExportOptions): MetadataRow[] {
  const { labels } = options;
  return [
    { label: labels.source, value: options.sourceName },
    { label: labels.duration, value: shortClock(transcript.duration) },
    { label: labels.language, value: transcript.language },
    { label: labels.engine, value: transcript.engine },
    { label: labels.date, value: localDateTime(transcript.createdAt) },
  ];
}

/**
 * Hebrew, Arabic, Syriac, Thaana and neighbouring scripts, with their presentation forms. A plain
 * loop: subtitles ask this for every line they write.
 */
export function isRightToLeft(text: string): boolean {
  for (let at = 0; at < text.length; at++) {
    const unit = text.charCodeAt(at);
    if (unit < 0x0590) continue;
    if (unit <= 0x08ff || (unit >= 0xfb1d && unit <= 0xfdff) || (unit >= 0xfe70 && unit <= 0xfefc)) return true;
  }
  return false;
}

/** The speaker name a row shows, or '' when names are off or the row has no speaker. */
export function shownSpeaker(transcript: Transcript, row: ExportRow, options: ExportOptions): string {
  return options.speakers && row.speaker ? speakerName(transcript, row.speaker, options.labels.speaker) : '';
}
