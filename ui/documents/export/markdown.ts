import type { Transcript } from '../transcript';
import { clockTime } from './clock';
import type { ExportOptions } from './formats';
import { exportRows, metadataRows, shownSpeaker } from './rows';

/** Markdown: title, metadata list, a rule, then one paragraph per row. Texts are not escaped. */
export function writeMarkdown(transcript: Transcript, options: ExportOptions): string {
  const lines = [`# ${options.title}`, ''];
  for (const { label, value } of metadataRows(transcript, options)) lines.push(`- **${label}:** ${value}`);
  lines.push('', '---', '');
  for (const row of exportRows(transcript, options, false)) {
    const words: string[] = [];
    if (options.timestamps) words.push(`\`${clockTime(row.start, false)}\``);
    const name = shownSpeaker(transcript, row, options);
    if (name) words.push(`**${name}:**`);
    words.push(row.text);
    lines.push(words.join(' '), '');
  }
  return lines.join('\n');
}
