export { clockTime, shortClock } from './clock';
export { escapeHtml, escapeXml } from './escape';
export { EXPORT_FORMATS, exportLabels, type ExportFormat, type ExportFormatId, type ExportLabels, type ExportOptions } from './formats';
export { renderExport } from './render';
export { exportRows, isRightToLeft, metadataRows, type ExportRow, type MetadataRow } from './rows';
