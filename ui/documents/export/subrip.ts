import type { Transcript } from '../transcript';
import { clockTime } from './clock';
import type { ExportOptions } from './formats';
import { shownSpeaker } from './rows';
import { cueEnd, cueRows, cueText } from './subtitles';

/** SubRip: numbered cues, times always written (HH:MM:SS,mmm), nothing escaped. */
export function writeSubRip(transcript: Transcript, options: ExportOptions): string {
  const cues = cueRows(transcript, options).map((row, index) => {
    const name = shownSpeaker(transcript, row, options);
    const timing = `${clockTime(row.start, true, ',')} --> ${clockTime(cueEnd(row), true, ',')}`;
    return `${index + 1}\n${timing}\n${name ? `${name}: ` : ''}${cueText(row.text)}\n`;
  });
  return cues.join('\n');
}
