export { clockTime, shortClock } from './clock';
export { escapeHtml, escapeXml } from './escape';
export { EXPORT_FORMATS, exportLabels, type ExportFormat, type ExportFormatId, type ExportLabels, type ExportOptions, type SubtitleLayout } from './formats';
export { renderExport } from './render';
export { exportRows, isRightToLeft, metadataRows, type ExportRow, type MetadataRow } from './rows';
export { buildCues, DEFAULT_CUE_RULES, type Cue, type CueRules } from './cues';
export { cueRulesOf, subtitleLayoutOf } from './subtitle_settings';
