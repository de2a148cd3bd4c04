/**
 * The UI language-file format: reading a file into a `LanguageFile`, measuring it against English,
 * and writing it back out. The writer's output is also the layout of the compiled-in files under
 * locales/, so a file read and written again comes back byte for byte.
 */

export type TextDirection = 'ltr' | 'rtl';
export type LanguageSource = 'builtin' | 'user';

/** Key to text; has no prototype, so keys such as "constructor" are plain entries. */
export type LanguageStrings = Record<string, string>;

export interface LanguageFile {
  code: string;
  /** The language's own name. */
  name: string;
  /** Its name in English. */
  english: string;
  dir: TextDirection;
  version: string;
  author: string;
  strings: LanguageStrings;
  source: LanguageSource;
  /** On a user file that replaces a compiled-in language: the compiled-in file it hides. */
  builtin?: LanguageFile;
}

export interface BuiltinLanguage {
  code: string;
  name: string;
  english: string;
  dir: TextDirection;
}

/** The compiled-in languages, in the order the language manager lists them. */
export const BUILTIN_LANGUAGES: readonly BuiltinLanguage[] = [
  { code: 'it', name: 'Italiano', english: 'Italian', dir: 'ltr' },
  { code: 'en', name: 'English', english: 'English', dir: 'ltr' },
  { code: 'fr', name: 'Français', english: 'French', dir: 'ltr' },
  { code: 'es', name: 'Español', english: 'Spanish', dir: 'ltr' },
  { code: 'de', name: 'Deutsch', english: 'German', dir: 'ltr' },
  { code: 'zh', name: '中文（简体）', english: 'Chinese (Simplified)', dir: 'ltr' },
  { code: 'ja', name: '日本語', english: 'Japanese', dir: 'ltr' },
  { code: 'ru', name: 'Русский', english: 'Russian', dir: 'ltr' },
  { code: 'ar', name: 'العربية', english: 'Arabic', dir: 'rtl' },
];

/** The reference language: completeness, templates and lookup fallback all measure against it. */
export const REFERENCE_LANGUAGE = 'en';

export const LANGUAGE_CODE_PATTERN = /^[a-zA-Z]{2,3}([-_][a-zA-Z0-9]{2,8})*$/;

export const INVALID_CODE_MESSAGE = 'XML: missing or invalid code="…" attribute';
export const WRONG_ROOT_MESSAGE = 'XML: root element must be <language>';

const FILE_COMMENT =
  'Quillmere language file. Translate the text between the tags; keep the key="…" attributes and the {placeholders}.';

// Chromium marks a parse failure with an XHTML <parsererror>, Gecko-style parsers (and jsdom) with
// their own namespace; a <parsererror> that belongs to the file itself has neither.
const PARSER_ERROR_NAMESPACES = ['http://www.w3.org/1999/xhtml', 'http://www.mozilla.org/newlayout/xml/parsererror.xml'];

function parserError(doc: Document): string | undefined {
  for (const namespace of PARSER_ERROR_NAMESPACES) {
    const report = doc.getElementsByTagNameNS(namespace, 'parsererror')[0];
    if (!report) continue;
    // Chromium wraps the parser's own message in a <div> between two headings of its own.
    const message = report.getElementsByTagNameNS(namespace, 'div')[0] ?? report;
    return (message.textContent ?? '').trim();
  }
  return undefined;
}

function attribute(element: Element, name: string): string {
  return element.getAttribute(name) ?? '';
}

export function emptyStrings(): LanguageStrings {
  return Object.create(null) as LanguageStrings;
}

export function hasString(strings: LanguageStrings | undefined, key: string): boolean {
  return strings !== undefined && Object.prototype.hasOwnProperty.call(strings, key);
}

/** Reads a language file; throws an Error with one of the "XML: …" messages when it is unusable. */
export function parseLanguageFile(text: string, source: LanguageSource): LanguageFile {
  const doc = new DOMParser().parseFromString(text, 'application/xml');
  const error = parserError(doc);
  if (error !== undefined) throw new Error(`XML: ${error.slice(0, 200)}`);

  const root = doc.documentElement;
  if (!root || root.nodeName !== 'language') throw new Error(WRONG_ROOT_MESSAGE);

  const code = attribute(root, 'code').trim();
  if (!LANGUAGE_CODE_PATTERN.test(code)) throw new Error(INVALID_CODE_MESSAGE);

  const strings = emptyStrings();
  for (const entry of Array.from(root.getElementsByTagName('string'))) {
    const key = attribute(entry, 'key');
    if (key !== '') strings[key] = entry.textContent ?? '';
  }

  const name = attribute(root, 'name') || code;
  return {
    code,
    name,
    english: attribute(root, 'english') || name,
    dir: attribute(root, 'dir') === 'rtl' ? 'rtl' : 'ltr',
    version: attribute(root, 'version') || '1.0',
    author: attribute(root, 'author'),
    strings,
    source,
  };
}

/** Whole percentage of the English keys the language has an entry for (100 when English has none). */
export function completenessAgainst(language: LanguageFile, english: LanguageFile | undefined): number {
  const keys = english ? Object.keys(english.strings) : [];
  if (keys.length === 0) return 100;
  const present = keys.filter((key) => hasString(language.strings, key)).length;
  return Math.round((present * 100) / keys.length);
}

function escapeXml(text: string): string {
  return text.replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;').replace(/"/g, '&quot;');
}

function compareCodeUnits(a: string, b: string): number {
  return a < b ? -1 : a > b ? 1 : 0;
}

/**
 * The XML text of a language. With `withMissing`, every English key the language lacks is written
 * with the English text and marked todo="true", so a translator sees what is left.
 */
export function writeLanguageFile(language: LanguageFile, english: LanguageFile | undefined, withMissing: boolean): string {
  const englishStrings = english?.strings ?? emptyStrings();
  const keys = [...new Set([...Object.keys(englishStrings), ...Object.keys(language.strings)])].sort(compareCodeUnits);

  const entries: string[] = [];
  for (const key of keys) {
    if (hasString(language.strings, key)) {
      entries.push(`  <string key="${escapeXml(key)}">${escapeXml(language.strings[key])}</string>`);
    } else if (withMissing) {
      entries.push(`  <string key="${escapeXml(key)}" todo="true">${escapeXml(englishStrings[key])}</string>`);
    }
  }

  const rootAttributes = (['code', 'name', 'english', 'dir', 'version', 'author'] as const)
    .map((field) => `${field}="${escapeXml(language[field])}"`)
    .join(' ');
  return [
    '<?xml version="1.0" encoding="UTF-8"?>',
    `<!-- ${FILE_COMMENT} -->`,
    `<language ${rootAttributes}>`,
    ...entries,
    '</language>',
    '',
  ].join('\n');
}

/** A language to start a translation from: English's direction, no strings yet. */
export function templateFrom(english: LanguageFile): LanguageFile {
  return {
    code: 'xx',
    name: 'New language',
    english: 'New language',
    dir: english.dir,
    version: '1.0',
    author: '',
    strings: emptyStrings(),
    source: 'user',
  };
}
