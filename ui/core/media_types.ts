/**
 * Media records and the small naming helpers around them: which extensions the pickers offer,
 * the MIME type a file name implies, and the size text shown in the job list.
 */

/** One picked or dropped file. `path` comes through the desktop host, `file` through a browser input or drop. */
export interface MediaFile {
  name: string;
  path?: string;
  file?: File;
  /** Bytes; 0 when unknown. */
  size: number;
  mime: string;
}

/** The extensions offered by the pickers, in the order they are listed. */
export const MEDIA_EXTENSIONS: readonly string[] = Object.freeze([
  'mp3', 'm4a', 'wav', 'ogg', 'oga', 'opus', 'flac', 'aac', 'webm', 'mp4', 'm4b', 'm4v', 'mov', 'mkv', 'mka',
  'avi', 'aif', 'aiff', 'aifc', 'caf', 'amr', 'wma', 'wmv', '3gp', '3g2', 'ac3', 'eac3', 'dts', 'alac', 'ape',
  'wv', 'mpga', 'mpeg', 'mpg', 'ts', 'mts', 'spx', 'au', 'snd', 'voc', 'gsm', 'ra', 'rm', 'dss', 'flv',
]);

export const MIME_BY_EXTENSION: Readonly<Record<string, string>> = Object.freeze({
  mp3: 'audio/mpeg',
  mpga: 'audio/mpeg',
  m4a: 'audio/mp4',
  m4b: 'audio/mp4',
  mp4: 'video/mp4',
  m4v: 'video/mp4',
  mov: 'video/quicktime',
  wav: 'audio/wav',
  ogg: 'audio/ogg',
  oga: 'audio/ogg',
  opus: 'audio/ogg',
  spx: 'audio/ogg',
  flac: 'audio/flac',
  aac: 'audio/aac',
  webm: 'audio/webm',
  aif: 'audio/aiff',
  aiff: 'audio/aiff',
  caf: 'audio/x-caf',
  amr: 'audio/amr',
  wma: 'audio/x-ms-wma',
  wmv: 'video/x-ms-wmv',
  '3gp': 'audio/3gpp',
  mka: 'audio/x-matroska',
  mkv: 'video/x-matroska',
  avi: 'video/x-msvideo',
  ac3: 'audio/ac3',
  mpeg: 'video/mpeg',
  mpg: 'video/mpeg',
  flv: 'video/x-flv',
  au: 'audio/basic',
});

const UNKNOWN_MIME = 'application/octet-stream';

/** The text after the last "." in lower case; empty when there is no ".". */
export function fileExtension(name: string): string {
  const dot = name.lastIndexOf('.');
  return dot < 0 ? '' : name.slice(dot + 1).toLowerCase();
}

/** The text after the last slash or backslash. */
export function baseName(path: string): string {
  return path.slice(Math.max(path.lastIndexOf('/'), path.lastIndexOf('\\')) + 1);
}

export function mimeForName(name: string): string {
  const extension = fileExtension(name);
  return Object.hasOwn(MIME_BY_EXTENSION, extension) ? MIME_BY_EXTENSION[extension] : UNKNOWN_MIME;
}

const SIZE_UNITS = ['B', 'KB', 'MB', 'GB'];

/** "512 B", "1.5 KB", "80.0 MB"; empty for 0 or no value. */
export function formatSize(bytes: number | null | undefined): string {
  if (!bytes) return '';
  let value = bytes;
  let unit = 0;
  while (value >= 1024 && unit < SIZE_UNITS.length - 1) {
    value /= 1024;
    unit += 1;
  }
  return `${value.toFixed(unit === 0 ? 0 : 1)} ${SIZE_UNITS[unit]}`;
}
