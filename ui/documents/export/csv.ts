import { speakerName } from '../names';
import type { Transcript } from '../transcript';
import { clockTime } from './clock';
import type { ExportOptions } from './formats';
import { exportRows } from './rows';

/** Spreadsheets detect UTF-8 by the byte order mark and expect CR LF line ends. */
const BOM = '\ufeff';
const LINE_END = '\r\n';

const quoted = (field: string) => `"${field.replace(/"/g, '""')}"`;

/** CSV with a header; the speaker column is filled for every labelled row, whatever the options say. */
export function writeCsv(transcript: Transcript, options: ExportOptions): string {
  const lines = ['start,end,speaker,text'];
  for (const row of exportRows(transcript, options, false)) {
    const name = speakerName(transcript, row.speaker, options.labels.speaker);
    lines.push([clockTime(row.start, true), clockTime(row.end, true), quoted(name), quoted(row.text)].join(','));
  }
  return BOM + lines.join(LINE_END) + LINE_END;
}
