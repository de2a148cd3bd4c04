import type { Transcript } from '../transcript';
import type { ExportOptions } from './formats';
import { htmlDocument } from './html';

/**
 * The PDF is made by the user through the system print dialog (`printHtml`); the application writes
 * nothing itself. This is the page handed to it.
 */
export function writePdfHtml(transcript: Transcript, options: ExportOptions): string {
  return htmlDocument(transcript, options, true);
}
