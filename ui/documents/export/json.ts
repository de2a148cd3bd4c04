import { speakerName } from '../names';
import type { Transcript } from '../transcript';
import type { ExportOptions } from './formats';
import { exportRows } from './rows';

const toMillis = (seconds: number) => Math.round(seconds * 1000) / 1000;

/**
 * JSON data for other programs: the transcript's facts, the rows with times in seconds (three
 * decimals) and the whole text. Names and times are always included.
 */
export function writeJson(transcript: Transcript, options: ExportOptions): string {
  const segments = exportRows(transcript, options, false).map((row) => ({
    start: toMillis(row.start),
    end: toMillis(row.end),
    ...(row.speaker ? { speaker: row.speaker, speakerName: speakerName(transcript, row.speaker, options.labels.speaker) } : {}),
    text: row.text,
  }));
  const document = {
    title: options.title,
    source: options.sourceName,
    language: transcript.language,
    engine: transcript.engine,
    duration: transcript.duration,
    createdAt: transcript.createdAt,
    speakers: transcript.speakers,
    segments,
    // Every segment counts here, also the empty ones the rows leave out.
    text: transcript.segments.map((segment) => segment.text.trim()).join(' '),
  };
  return JSON.stringify(document, null, 2);
}
