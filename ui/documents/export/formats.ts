/** The export formats, in the order the export dialog shows them, and the options every writer takes. */
import type { CueRules } from './cues';

export type ExportFormatId = 'docx' | 'pdf' | 'txt' | 'odt' | 'rtf' | 'md' | 'html' | 'srt' | 'vtt' | 'csv' | 'json' | 'qmr';

export interface ExportFormat {
  id: ExportFormatId;
  /** File extension, without the dot. */
  ext: string;
  /** MIME type for downloads and uploads. */
  mime: string;
  /** Language key of the format's name. */
  nameKey: string;
}

export const EXPORT_FORMATS: readonly ExportFormat[] = [
  { id: 'docx', ext: 'docx', mime: 'application/vnd.openxmlformats-officedocument.wordprocessingml.document', nameKey: 'fmt.docx' },
  { id: 'pdf', ext: 'pdf', mime: 'application/pdf', nameKey: 'fmt.pdf' },
  { id: 'txt', ext: 'txt', mime: 'text/plain', nameKey: 'fmt.txt' },
  { id: 'odt', ext: 'odt', mime: 'application/vnd.oasis.opendocument.text', nameKey: 'fmt.odt' },
  { id: 'rtf', ext: 'rtf', mime: 'application/rtf', nameKey: 'fmt.rtf' },
  { id: 'md', ext: 'md', mime: 'text/markdown', nameKey: 'fmt.md' },
  { id: 'html', ext: 'html', mime: 'text/html', nameKey: 'fmt.html' },
  { id: 'srt', ext: 'srt', mime: 'application/x-subrip', nameKey: 'fmt.srt' },
  { id: 'vtt', ext: 'vtt', mime: 'text/vtt', nameKey: 'fmt.vtt' },
  { id: 'csv', ext: 'csv', mime: 'text/csv', nameKey: 'fmt.csv' },
  { id: 'json', ext: 'json', mime: 'application/json', nameKey: 'fmt.json' },
  { id: 'qmr', ext: 'qmr', mime: 'application/json', nameKey: 'fmt.qmr' },
];

/** UI texts the writers print, in the current language. */
export interface ExportLabels {
  /** The word before a speaker label ("Speaker A"). */
  speaker: string;
  duration: string;
  engine: string;
  language: string;
  date: string;
  source: string;
}

/** The language key of each label. */
const LABEL_KEYS: Record<keyof ExportLabels, string> = {
  speaker: 'editor.speaker',
  duration: 'meta.duration',
  engine: 'meta.engine',
  language: 'meta.language',
  date: 'meta.date',
  source: 'meta.source',
};

/** The labels looked up with the page's translation function. */
export function exportLabels(translate: (key: string) => string): ExportLabels {
  const entries = Object.entries(LABEL_KEYS).map(([field, key]) => [field, translate(key)]);
  return Object.fromEntries(entries) as unknown as ExportLabels;
}

export interface ExportOptions {
  /** Document title as typed; may be empty. */
  title: string;
  /** Show start times. */
  timestamps: boolean;
  /** Show speaker names (only meaningful when some segment has a speaker label). */
  speakers: boolean;
  /** Merge rows into paragraphs. */
  paragraphs: boolean;
  /** The job's file name. */
  sourceName: string;
  labels: ExportLabels;
  /** How SubRip and WebVTT lay out their cues; absent: one line per cue, as a sentence-sized row. */
  subtitles?: SubtitleLayout;
}

export interface SubtitleLayout {
  rules: CueRules;
  /** WebVTT only: a timestamp before each word, for players that highlight word by word. */
  karaoke: boolean;
}
