import type { Transcript } from '../transcript';
import { clockTime } from './clock';
import { escapeHtml } from './escape';
import type { ExportOptions } from './formats';
import { shownSpeaker } from './rows';
import { cueEnd, cueRows, cueText } from './subtitles';

/** WebVTT: unnumbered cues (HH:MM:SS.mmm), escaped text, the speaker as an unclosed voice tag. */
export function writeWebVtt(transcript: Transcript, options: ExportOptions): string {
  const cues = cueRows(transcript, options).map((row) => {
    const name = shownSpeaker(transcript, row, options);
    const voice = name ? `<v ${name.replace(/[<>]/g, '')}>` : '';
    const timing = `${clockTime(row.start, true)} --> ${clockTime(cueEnd(row), true)}`;
    return `${timing}\n${voice}${escapeHtml(cueText(row.text))}\n`;
  });
  return ['WEBVTT', '', cues.join('\n')].join('\n');
}
