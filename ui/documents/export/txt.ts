import type { Transcript } from '../transcript';
import { clockTime } from './clock';
import type { ExportOptions } from './formats';
import { exportRows, shownSpeaker } from './rows';

/** Plain text: one row per line (or per paragraph, with an empty line between), nothing escaped. */
export function writeTxt(transcript: Transcript, options: ExportOptions): string {
  const lines = exportRows(transcript, options, false).map((row) => {
    const prefix: string[] = [];
    if (options.timestamps) prefix.push(`[${clockTime(row.start, false)}]`);
    const name = shownSpeaker(transcript, row, options);
    if (name) prefix.push(`${name}:`);
    return [...prefix, row.text].join(' ');
  });
  const spaced = options.paragraphs || options.timestamps || options.speakers;
  return `${lines.join(spaced ? '\n\n' : '\n')}\n`;
}
