import type { Transcript } from '../transcript';
import { clockTime } from './clock';
import type { ExportOptions, SubtitleLayout } from './formats';
import { shownSpeaker } from './rows';
import { cueLines, cueSpeaker, ruledCues } from './subtitle_cues';
import { cueEnd, cueRows, cueText } from './subtitles';

/** SubRip: numbered cues, times always written (HH:MM:SS,mmm), nothing escaped. */
export function writeSubRip(transcript: Transcript, options: ExportOptions): string {
  if (options.subtitles) return writeRuledSubRip(transcript, options, options.subtitles);
  const cues = cueRows(transcript, options).map((row, index) => {
    const name = shownSpeaker(transcript, row, options);
    const timing = `${clockTime(row.start, true, ',')} --> ${clockTime(cueEnd(row), true, ',')}`;
    return `${index + 1}\n${timing}\n${name ? `${name}: ` : ''}${cueText(row.text)}\n`;
  });
  return cues.join('\n');
}

/** Cues laid out by the rules; a speaker's name stands before the first line and counts in its width. */
function writeRuledSubRip(transcript: Transcript, options: ExportOptions, layout: SubtitleLayout): string {
  const lead = (segment: Parameters<typeof cueSpeaker>[1]) => {
    const name = cueSpeaker(transcript, segment, options);
    return name ? `${name}: ` : '';
  };
  const cues = ruledCues(transcript, layout, lead).map((cue, index) => {
    const timing = `${clockTime(cue.shownFrom, true, ',')} --> ${clockTime(cue.shownUntil, true, ',')}`;
    return `${index + 1}\n${timing}\n${cueLines(cue, lead(cue.segment)).join('\n')}\n`;
  });
  return cues.join('\n');
}
