import type { Transcript } from '../transcript';
import { clockTime } from './clock';
import type { ExportOptions } from './formats';
import { exportRows, isRightToLeft, metadataRows, shownSpeaker } from './rows';

/** Backslash, braces, line feeds and every UTF-16 unit outside ASCII. */
const RTF_SPECIAL = /[\\{}\n\u0080-\uffff]/g;

/**
 * RTF text: backslash and braces escaped, line feeds as \line, and every non-ASCII UTF-16 unit as a
 * signed 16-bit \u escape with "?" for readers that do not know it.
 */
export function escapeRtf(text: string): string {
  return text.replace(RTF_SPECIAL, (unit) => {
    if (unit === '\n') return '\\line ';
    if (unit < '\u0080') return `\\${unit}`;
    const code = unit.charCodeAt(0);
    return `\\u${code > 32767 ? code - 65536 : code}?`;
  });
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
