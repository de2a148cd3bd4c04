import type { Transcript } from '../transcript';
import { writeCsv } from './csv';
import { writeDocx } from './docx';
import type { ExportFormatId, ExportOptions } from './formats';
import { writeHtml } from './html';
import { writeJson } from './json';
import { writeMarkdown } from './markdown';
import { writeOdt } from './odt';
import { writePdfHtml } from './pdf';
import { writeRtf } from './rtf';
import { writeSubRip } from './subrip';
import { writeTxt } from './txt';
import { writeWebVtt } from './webvtt';

/**
 * Renders a transcript in one export format: text for the text formats, bytes for docx and odt, and
 * for pdf the HTML page to hand to `printHtml`. The project format is written by `projectJson`.
 */
export async function renderExport(
  format: ExportFormatId,
  transcript: Transcript,
  options: ExportOptions,
): Promise<string | Uint8Array> {
  switch (format) {
    case 'txt':
      return writeTxt(transcript, options);
    case 'md':
      return writeMarkdown(transcript, options);
    case 'srt':
      return writeSubRip(transcript, options);
    case 'vtt':
      return writeWebVtt(transcript, options);
    case 'csv':
      return writeCsv(transcript, options);
    case 'json':
      return writeJson(transcript, options);
    case 'html':
      return writeHtml(transcript, options);
    case 'rtf':
      return writeRtf(transcript, options);
    case 'pdf':
      return writePdfHtml(transcript, options);
    case 'docx':
      return writeDocx(transcript, options);
    case 'odt':
      return writeOdt(transcript, options);
    case 'qmr':
      throw new Error('qmr: use projectJson()');
    default:
      throw new Error(`unknown export format: ${String(format)}`);
  }
}
