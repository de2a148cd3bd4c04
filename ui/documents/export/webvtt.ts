import type { Transcript } from '../transcript';
import { clockTime } from './clock';
import type { CueToken } from './cue_tokens';
import type { Cue } from './cues';
import { escapeHtml } from './escape';
import type { ExportOptions, SubtitleLayout } from './formats';
import { shownSpeaker } from './rows';
import { cueLines, cueSpeaker, ruledCues } from './subtitle_cues';
import { cueEnd, cueRows, cueText } from './subtitles';

/**
 * What WebVTT itself asks to escape. The one-line cues keep the HTML escape they always had; cues laid
 * out by the rules leave quotation marks alone, since validators that follow the first WebVTT drafts
 * know only these three references.
 */
const escapeCue = (text: string) =>
  text.includes('&') || text.includes('<') || text.includes('>') ? text.replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;') : text;

const voiceTag = (name: string) => (name ? `<v ${name.replace(/[<>]/g, '')}>` : '');

/** WebVTT: unnumbered cues (HH:MM:SS.mmm), escaped text, the speaker as an unclosed voice tag. */
export function writeWebVtt(transcript: Transcript, options: ExportOptions): string {
  if (options.subtitles) return writeRuledWebVtt(transcript, options, options.subtitles);
  const cues = cueRows(transcript, options).map((row) => {
    const voice = voiceTag(shownSpeaker(transcript, row, options));
    const timing = `${clockTime(row.start, true)} --> ${clockTime(cueEnd(row), true)}`;
    return `${timing}\n${voice}${escapeHtml(cueText(row.text))}\n`;
  });
  return ['WEBVTT', '', cues.join('\n')].join('\n');
}

/**
 * Each word after the first with its start as an inline timestamp. Players only honour timestamps
 * inside the cue and in order, so a word that starts no later than the one before it gets none.
 */
function karaokeWords(cue: Cue): (token: CueToken) => string {
  const from = Math.round(cue.shownFrom * 1000);
  const until = Math.round(cue.shownUntil * 1000);
  let last = from;
  return (token) => {
    const start = Math.round(token.start * 1000);
    if (start <= last || start >= until) return escapeCue(token.text);
    last = start;
    return `<${clockTime(start / 1000, true)}>${escapeCue(token.text)}`;
  };
}

/** Cues laid out by the rules; the voice tag takes no room on screen. */
function writeRuledWebVtt(transcript: Transcript, options: ExportOptions, layout: SubtitleLayout): string {
  const cues = ruledCues(transcript, layout, () => '').map((cue) => {
    const voice = voiceTag(cueSpeaker(transcript, cue.segment, options));
    const timing = `${clockTime(cue.shownFrom, true)} --> ${clockTime(cue.shownUntil, true)}`;
    const word = layout.karaoke ? karaokeWords(cue) : (token: CueToken) => escapeCue(token.text);
    return `${timing}\n${voice}${cueLines(cue, '', word).join('\n')}\n`;
  });
  return ['WEBVTT', '', cues.join('\n')].join('\n');
}
