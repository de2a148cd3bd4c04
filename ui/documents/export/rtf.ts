import type { Transcript } from '../transcript';
import { clockTime } from './clock';
import type { ExportOptions } from './formats';
import { exportRows, isRightToLeft, metadataRows, shownSpeaker } from './rows';

/**
 * RTF text: backslash and braces escaped, line feeds as \line, and every non-ASCII UTF-16 unit as a
 * signed 16-bit \u escape with "?" for readers that do not know it.
 */
export function escapeRtf(text: string): string {
  let out = '';
  for (let index = 0; index < text.length; index++) {
    const unit = text.charCodeAt(index);
    if (unit === 0x5c || unit === 0x7b || unit === 0x7d) out += `\\${text[index]}`;
    else if (unit === 0x0a) out += '\\line ';
    else if (unit < 128) out += text[index];
    else out += `\\u${unit > 32767 ? unit - 65536 : unit}?`;
  }
  return out;
}

const HEADER =
  '{\\rtf1\\ansi\\ansicpg1252\\deff0\\uc1{\\fonttbl{\\f0\\fswiss Arial;}{\\f1\\fmodern Courier New;}}{\\colortbl;\\red15\\green44\\blue79;\\red22\\green103\\blue168;}';

/** Rich text: Arial 11 pt in navy, the title in 18 pt bold, times in blue Courier New. */
export function writeRtf(transcript: Transcript, options: ExportOptions): string {
  const title = escapeRtf(options.title);
  const lines = [HEADER, `{\\info{\\title ${title}}{\\doccomm Quillmere}}`, '\\f0\\fs22\\cf1', `{\\pard\\sa200\\b\\fs36 ${title}\\par}`];
  for (const { label, value } of metadataRows(transcript, options)) {
    lines.push(`{\\pard\\fs18{\\b ${escapeRtf(label)}:} ${escapeRtf(value)}\\par}`);
  }
  lines.push('{\\pard\\sa200\\par}');
  for (const row of exportRows(transcript, options, false)) {
    let line = `{\\pard${isRightToLeft(row.text) ? '\\rtlpar\\qr' : ''}\\sa160 `;
    if (options.timestamps) line += `{\\cf2\\f1\\fs18 ${clockTime(row.start, false)}}  `;
    const name = shownSpeaker(transcript, row, options);
    if (name) line += `{\\b ${escapeRtf(name)}:} `;
    lines.push(`${line}${escapeRtf(row.text)}\\par}`);
  }
  lines.push('}');
  return lines.join('\n');
}
