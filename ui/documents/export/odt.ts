import { strToU8, zipSync, type Zippable } from 'fflate';
import type { Transcript } from '../transcript';
import { clockTime } from './clock';
import { escapeXml } from './escape';
import type { ExportOptions } from './formats';
import { exportRows, isRightToLeft, metadataRows, shownSpeaker, type ExportRow } from './rows';

const ODT_MIME = 'application/vnd.oasis.opendocument.text';
const XML_DECLARATION = '<?xml version="1.0" encoding="UTF-8"?>';
const NAMESPACES = [
  'xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0"',
  'xmlns:style="urn:oasis:names:tc:opendocument:xmlns:style:1.0"',
  'xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0"',
  'xmlns:fo="urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0"',
  'xmlns:meta="urn:oasis:names:tc:opendocument:xmlns:meta:1.0"',
  'xmlns:dc="http://purl.org/dc/elements/1.1/"',
  'office:version="1.3"',
].join(' ');

const MANIFEST = [
  XML_DECLARATION,
  '<manifest:manifest xmlns:manifest="urn:oasis:names:tc:opendocument:xmlns:manifest:1.0" manifest:version="1.3">',
  ` <manifest:file-entry manifest:full-path="/" manifest:media-type="${ODT_MIME}"/>`,
  ...['content.xml', 'styles.xml', 'meta.xml'].map(
    (path) => ` <manifest:file-entry manifest:full-path="${path}" manifest:media-type="text/xml"/>`,
  ),
  '</manifest:manifest>',
].join('\n');

const STYLES = [
  XML_DECLARATION,
  `<office:document-styles ${NAMESPACES}>`,
  '<office:styles>',
  '<style:default-style style:family="paragraph"><style:paragraph-properties fo:margin-bottom="0.25cm"/><style:text-properties style:font-name="Liberation Sans" fo:font-size="11pt" fo:color="#0F2C4F"/></style:default-style>',
  '<style:style style:name="Title" style:family="paragraph"><style:text-properties fo:font-size="20pt" fo:font-weight="bold"/></style:style>',
  '<style:style style:name="Meta" style:family="paragraph"><style:paragraph-properties fo:margin-bottom="0.05cm"/><style:text-properties fo:font-size="9pt" fo:color="#5B6B80"/></style:style>',
  '</office:styles>',
  '</office:document-styles>',
].join('\n');

const AUTOMATIC_STYLES = [
  '<office:automatic-styles>',
  '<style:style style:name="TS" style:family="text"><style:text-properties style:font-name="Liberation Mono" fo:font-size="9pt" fo:color="#1667A8"/></style:style>',
  '<style:style style:name="B" style:family="text"><style:text-properties fo:font-weight="bold"/></style:style>',
  '<style:style style:name="RTL" style:family="paragraph"><style:paragraph-properties style:writing-mode="rl-tb" fo:text-align="end"/></style:style>',
  '</office:automatic-styles>',
];

function metaXml(title: string): string {
  return `${XML_DECLARATION}<office:document-meta ${NAMESPACES}><office:meta><meta:generator>Quillmere</meta:generator><dc:title>${escapeXml(title)}</dc:title></office:meta></office:document-meta>`;
}

function rowParagraph(transcript: Transcript, options: ExportOptions, row: ExportRow): string {
  let line = `<text:p text:style-name="${isRightToLeft(row.text) ? 'RTL' : 'Standard'}">`;
  if (options.timestamps) line += `<text:span text:style-name="TS">${clockTime(row.start, false)}</text:span><text:s/>`;
  const name = shownSpeaker(transcript, row, options);
  if (name) line += `<text:span text:style-name="B">${escapeXml(name)}:</text:span><text:s/>`;
  return `${line}${escapeXml(row.text)}</text:p>`;
}

/** The document body of the ODT: title, metadata, an empty paragraph, one paragraph per row. */
export function odtContentXml(transcript: Transcript, options: ExportOptions): string {
  return [
    XML_DECLARATION,
    `<office:document-content ${NAMESPACES}>`,
    ...AUTOMATIC_STYLES,
    '<office:body><office:text>',
    `<text:p text:style-name="Title">${escapeXml(options.title)}</text:p>`,
    ...metadataRows(transcript, options).map(
      ({ label, value }) => `<text:p text:style-name="Meta">${escapeXml(label)}: ${escapeXml(value)}</text:p>`,
    ),
    '<text:p/>',
    ...exportRows(transcript, options, false).map((row) => rowParagraph(transcript, options, row)),
    '</office:text></office:body></office:document-content>',
  ].join('\n');
}

/**
 * An OpenDocument text file. Every entry is stored uncompressed, and "mimetype" comes first so that
 * the file can be recognised from its first bytes.
 */
export function writeOdt(transcript: Transcript, options: ExportOptions): Uint8Array {
  const entries: Zippable = {
    mimetype: strToU8(ODT_MIME),
    'META-INF/manifest.xml': strToU8(MANIFEST),
    'meta.xml': strToU8(metaXml(options.title)),
    'styles.xml': strToU8(STYLES),
    'content.xml': strToU8(odtContentXml(transcript, options)),
  };
  return zipSync(entries, { level: 0 });
}
