/** What the SubRip and WebVTT writers share: sentence-sized cues with a minimum length. */
import type { Transcript } from '../transcript';
import type { ExportOptions } from './formats';
import { exportRows, type ExportRow } from './rows';

/** A cue stays on screen at least this long (seconds). */
const MIN_CUE_DURATION = 0.5;

/** Sentence-level rows, never merged into paragraphs. */
export function cueRows(transcript: Transcript, options: ExportOptions): ExportRow[] {
  return exportRows(transcript, { ...options, paragraphs: false }, true);
}

export function cueEnd(row: ExportRow): number {
  return Math.max(row.end, row.start + MIN_CUE_DURATION);
}

/**
 * An empty line ends a cue in both formats, so line breaks typed into a text must not leave one
 * inside the cue: runs of line breaks become a single one.
 */
export function cueText(text: string): string {
  if (!text.includes('\n') && !text.includes('\r')) return text;
  return text.replace(/\r\n?/g, '\n').replace(/\n[^\S\n]*(?:\n[^\S\n]*)+/g, '\n');
}
