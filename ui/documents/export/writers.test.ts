import { strFromU8, unzipSync } from 'fflate';
import { afterAll, beforeAll, describe, expect, it, vi } from 'vitest';
import { fixtureOptions, fixtureTranscript, seg } from '../test_fixture';
import type { Transcript } from '../transcript';
import { writeCsv } from './csv';
import { writeDocx } from './docx';
import type { ExportFormatId } from './formats';
import { htmlDocument, writeHtml } from './html';
import { writeJson } from './json';
import { writeMarkdown } from './markdown';
import { odtContentXml, writeOdt } from './odt';
import { writePdfHtml } from './pdf';
import { renderExport } from './render';
import { escapeRtf, writeRtf } from './rtf';
import { writeSubRip } from './subrip';
import { writeTxt } from './txt';
import { writeWebVtt } from './webvtt';

// The date in the metadata follows the machine's locale and time zone; the golden files must not.
beforeAll(() => {
  vi.spyOn(Date.prototype, 'toLocaleString').mockImplementation(function (this: Date) {
    return this.toISOString().replace('T', ' ').slice(0, 16);
  });
});
afterAll(() => vi.restoreAllMocks());

const transcript = fixtureTranscript();
const options = fixtureOptions();
const unlabelled: Transcript = {
  ...transcript,
  segments: transcript.segments.map(({ speaker: _speaker, ...rest }) => rest),
};

describe('golden outputs of the fixture transcript', () => {
  it.each([
    ['txt', writeTxt],
    ['md', writeMarkdown],
    ['srt', writeSubRip],
    ['vtt', writeWebVtt],
    ['csv', writeCsv],
    ['json', writeJson],
    ['html', writeHtml],
    ['rtf', writeRtf],
  ])('%s', async (extension, write) => {
    await expect(write(transcript, options)).toMatchFileSnapshot(`golden/fixture.${extension}`);
  });

  it('odt content.xml', async () => {
    await expect(odtContentXml(transcript, options)).toMatchFileSnapshot('golden/fixture.odt-content.xml');
  });

  it('txt in paragraphs without times or names', async () => {
    const text = writeTxt(transcript, fixtureOptions({ paragraphs: true, timestamps: false, speakers: false }));
    await expect(text).toMatchFileSnapshot('golden/fixture-paragraphs.txt');
  });
});

describe('TXT', () => {
  it('separates rows by one line feed with every option off, by an empty line with any on', () => {
    const off = fixtureOptions({ timestamps: false, speakers: false, paragraphs: false });
    expect(writeTxt(transcript, off)).toBe(
      'Hello & welcome to <Quillmere>.\nWe start now, "really".\nשלום לכולם, זה מבחן.\n今天我们讨论字幕。\nOk! It\'s {done}\\.\n',
    );
    const apart = { ...unlabelled, segments: [seg(0, 1, 'a'), seg(10, 11, 'b')] };
    expect(writeTxt(apart, off)).toBe('a\nb\n');
    expect(writeTxt(apart, { ...off, timestamps: true })).toBe('[00:00:00] a\n\n[00:00:10] b\n');
    expect(writeTxt(apart, { ...off, speakers: true })).toBe('a\n\nb\n');
    expect(writeTxt(apart, { ...off, paragraphs: true })).toBe('a\n\nb\n');
  });

  it('writes a time of 3725.0004 s as [01:02:05]', () => {
    expect(writeTxt({ ...transcript, segments: [seg(3725.0004, 3726, 'late')] }, options)).toBe('[01:02:05] late\n');
  });
});

describe('a transcript without speaker labels', () => {
  it.each([
    ['txt', writeTxt],
    ['md', writeMarkdown],
    ['srt', writeSubRip],
    ['vtt', writeWebVtt],
    ['html', writeHtml],
    ['rtf', writeRtf],
    ['odt', odtContentXml],
  ])('shows no names in %s even with speakers on', (_, write) => {
    const text = write(unlabelled, options);
    expect(text).not.toContain('Speaker');
    expect(text).not.toContain('Dana');
  });

  it('leaves the CSV speaker empty and the JSON rows without speaker fields', () => {
    expect(writeCsv(unlabelled, options).split('\r\n')[1]).toBe('00:00:00.000,00:00:02.500,"","Hello & welcome to <Quillmere>."');
    const rows = JSON.parse(writeJson(unlabelled, options)).segments;
    expect(rows.every((row: object) => !('speaker' in row) && !('speakerName' in row))).toBe(true);
  });
});

describe('subtitles', () => {
  const short = { ...transcript, segments: [seg(3725.0004, 3725.2, 'Brief.', 'B')] };

  it('give a cue of 0.2 s an end 0.5 s after its start, and number SubRip cues from 1', () => {
    expect(writeSubRip(short, options)).toBe('1\n01:02:05,000 --> 01:02:05,500\nSpeaker B: Brief.\n');
    expect(writeWebVtt(short, options)).toBe('WEBVTT\n\n01:02:05.000 --> 01:02:05.500\n<v Speaker B>Brief.\n');
  });

  it('write times even with timestamps off, and names only with speakers on', () => {
    const plain = fixtureOptions({ timestamps: false, speakers: false });
    expect(writeSubRip(short, plain)).toBe('1\n01:02:05,000 --> 01:02:05,500\nBrief.\n');
  });

  it('never merge paragraphs, and give each consistent part its own cue', () => {
    const cues = writeSubRip(transcript, fixtureOptions({ paragraphs: true })).split('\n\n');
    expect(cues).toHaveLength(6);
    expect(cues[2]).toBe('3\n00:00:04,200 --> 00:00:05,100\nDana "D" <Host>: , "really".');
  });

  it('strip angle brackets from the voice name only, and keep typed blank lines out of a cue', () => {
    const typed = { ...transcript, segments: [seg(0, 2, 'one\n\n \ntwo', 'A')] };
    expect(writeWebVtt(typed, options)).toBe('WEBVTT\n\n00:00:00.000 --> 00:00:02.000\n<v Dana "D" Host>one\ntwo\n');
    expect(writeSubRip(typed, options)).toBe('1\n00:00:00,000 --> 00:00:02,000\nDana "D" <Host>: one\ntwo\n');
  });

  it('make an empty file of a transcript with no text', () => {
    const empty = { ...transcript, segments: [seg(0, 1, ' ')] };
    expect(writeSubRip(empty, options)).toBe('');
    expect(writeWebVtt(empty, options)).toBe('WEBVTT\n\n');
  });
});

describe('CSV', () => {
  it('starts with a byte order mark, ends lines with CR LF and doubles inner quotation marks', () => {
    const csv = writeCsv(transcript, fixtureOptions({ speakers: false, timestamps: false }));
    expect(csv.startsWith('\ufeffstart,end,speaker,text\r\n')).toBe(true);
    expect(csv.endsWith('\r\n')).toBe(true);
    expect(csv.replace(/\r\n/g, '')).not.toContain('\n');
    expect(csv).toContain('00:00:02.500,00:00:05.100,"Dana ""D"" <Host>","We start now, ""really""."\r\n');
  });
});

describe('JSON', () => {
  it('rounds times to three decimals and joins every segment text, empty ones included', () => {
    const data = JSON.parse(writeJson({ ...transcript, segments: [seg(1.23456, 2.0004, ' a '), seg(3, 4, ''), seg(5, 6, 'b', 'B')] }, options));
    expect(data.segments).toEqual([
      { start: 1.235, end: 2, text: 'a' },
      { start: 5, end: 6, speaker: 'B', speakerName: 'Speaker B', text: 'b' },
    ]);
    expect(data.text).toBe('a  b');
    expect(Object.keys(data)).toEqual(['title', 'source', 'language', 'engine', 'duration', 'createdAt', 'speakers', 'segments', 'text']);
    expect(data.duration).toBe(3725.0004);
  });
});

describe('HTML and PDF', () => {
  it('leave the language empty for "auto" and escape it otherwise', () => {
    expect(writeHtml({ ...transcript, language: 'auto' }, options)).toContain('<html lang=""><head>');
    expect(writeHtml({ ...transcript, language: 'x"y' }, options)).toContain('<html lang="x&quot;y"><head>');
  });

  it('differ only by the page rule of the print style sheet', () => {
    const html = writeHtml(transcript, options);
    const pdf = writePdfHtml(transcript, options);
    expect(pdf).toBe(html.replace('.sp{color:#0F2C4F}\n</style>', '.sp{color:#0F2C4F}\n@page{margin:18mm}body{margin:0;max-width:none}</style>'));
    expect(pdf).toBe(htmlDocument(transcript, options, true));
  });

  it('write an empty title as an empty title and heading', () => {
    const html = writeHtml(transcript, fixtureOptions({ title: '' }));
    expect(html).toContain('<title></title>');
    expect(html).toContain('<h1 dir="auto"></h1>');
  });
});

describe('RTF', () => {
  it('escapes control characters and writes non-ASCII units as signed \\u escapes', () => {
    expect(escapeRtf('a\\{b}\nc')).toBe('a\\\\\\{b\\}\\line c');
    expect(escapeRtf('é字😀')).toBe('\\u233?\\u23383?\\u-10179?\\u-8704?');
  });

  it('marks Hebrew and Arabic paragraphs as right to left', () => {
    const lines = writeRtf({ ...transcript, segments: [seg(0, 1, 'مرحبا'), seg(1, 2, 'hi')] }, options).split('\n');
    expect(lines.at(-3)).toMatch(/^\{\\pard\\rtlpar\\qr\\sa160 /);
    expect(lines.at(-2)).toMatch(/^\{\\pard\\sa160 /);
  });
});

/** The XML parts of a packed document. */
function zipEntries(bytes: Uint8Array): Record<string, string> {
  return Object.fromEntries(Object.entries(unzipSync(bytes)).map(([name, data]) => [name, strFromU8(data)]));
}

/** Name, compression method and offset of every local file header, walked from the start. */
function localHeaders(bytes: Uint8Array): { name: string; method: number; offset: number }[] {
  const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  const headers = [];
  let offset = 0;
  while (view.getUint32(offset, true) === 0x04034b50) {
    const method = view.getUint16(offset + 8, true);
    const size = view.getUint32(offset + 18, true);
    const nameLength = view.getUint16(offset + 26, true);
    const extraLength = view.getUint16(offset + 28, true);
    const name = strFromU8(bytes.subarray(offset + 30, offset + 30 + nameLength));
    headers.push({ name, method, offset });
    offset += 30 + nameLength + extraLength + size;
  }
  return headers;
}

describe('ODT', () => {
  it('stores "mimetype" first and every entry uncompressed, in the fixed order', () => {
    const bytes = writeOdt(transcript, options);
    expect(localHeaders(bytes)).toEqual([
      { name: 'mimetype', method: 0, offset: 0 },
      expect.objectContaining({ name: 'META-INF/manifest.xml', method: 0 }),
      expect.objectContaining({ name: 'meta.xml', method: 0 }),
      expect.objectContaining({ name: 'styles.xml', method: 0 }),
      expect.objectContaining({ name: 'content.xml', method: 0 }),
    ]);
    expect(strFromU8(bytes.subarray(30, 38 + 39))).toBe('mimetypeapplication/vnd.oasis.opendocument.text');
  });

  it('writes the manifest, meta and styles entries as specified', () => {
    const entries = zipEntries(writeOdt(transcript, fixtureOptions({ title: `Q&A's <x>` })));
    expect(entries['META-INF/manifest.xml'].split('\n')).toEqual([
      '<?xml version="1.0" encoding="UTF-8"?>',
      '<manifest:manifest xmlns:manifest="urn:oasis:names:tc:opendocument:xmlns:manifest:1.0" manifest:version="1.3">',
      ' <manifest:file-entry manifest:full-path="/" manifest:media-type="application/vnd.oasis.opendocument.text"/>',
      ' <manifest:file-entry manifest:full-path="content.xml" manifest:media-type="text/xml"/>',
      ' <manifest:file-entry manifest:full-path="styles.xml" manifest:media-type="text/xml"/>',
      ' <manifest:file-entry manifest:full-path="meta.xml" manifest:media-type="text/xml"/>',
      '</manifest:manifest>',
    ]);
    expect(entries['meta.xml']).not.toContain('\n');
    expect(entries['meta.xml']).toContain('<office:meta><meta:generator>Quillmere</meta:generator><dc:title>Q&amp;A&apos;s &lt;x&gt;</dc:title></office:meta>');
    expect(entries['styles.xml'].split('\n')).toHaveLength(8);
    expect(entries['content.xml']).toBe(odtContentXml(transcript, fixtureOptions({ title: `Q&A's <x>` })));
  });
});

describe('DOCX', () => {
  it('packs the properties, default font, runs and right-to-left paragraphs asked for', async () => {
    const entries = zipEntries(await writeDocx(transcript, options));
    const core = entries['docProps/core.xml'];
    expect(core).toContain('<dc:creator>Quillmere</dc:creator>');
    expect(core).toContain('<dc:title>Team &lt;sync&gt; &amp; &quot;notes&quot;</dc:title>');
    expect(core).toContain('<dc:description>meeting.mp3 · Deepgram</dc:description>');
    expect(entries['word/styles.xml']).toMatch(/<w:docDefaults><w:rPrDefault><w:rPr><w:rFonts w:ascii="Calibri"[^>]*\/><w:sz w:val="22"\/>/);

    const body = entries['word/document.xml'];
    const paragraphs = body.match(/<w:p>.*?<\/w:p>|<w:p\/>/g) ?? [];
    expect(paragraphs[0]).toMatch(/<w:pStyle w:val="Title"\/>.*<w:color w:val="0F2C4F"\/>.*Team &lt;sync&gt;/);
    expect(paragraphs[1]).toMatch(/<w:spacing w:after="40"\/>.*<w:b\/>.*<w:color w:val="5B6B80"\/><w:sz w:val="18"\/>.*File: .*meeting\.mp3/);
    const hebrew = paragraphs.find((paragraph) => paragraph.includes('שלום'))!;
    expect(hebrew).toMatch(/<w:bidi\/>.*<w:spacing w:after="160"\/>/);
    expect(hebrew).toMatch(/<w:rtl\/>.*שלום/);
    expect(hebrew).toMatch(/<w:rFonts w:ascii="Consolas"[^>]*\/><w:color w:val="1667A8"\/><w:sz w:val="18"\/>.*00:00:06  </);
    const english = paragraphs.find((paragraph) => paragraph.includes('welcome'))!;
    expect(english).not.toMatch(/<w:bidi|<w:rtl/);
    expect(english).toContain('<w:b/><w:bCs/><w:color w:val="0F2C4F"/></w:rPr><w:t xml:space="preserve">Dana &quot;D&quot; &lt;Host&gt;: </w:t>');
  });
});

describe('renderExport', () => {
  it.each<[ExportFormatId, string]>([
    ['txt', 'string'],
    ['md', 'string'],
    ['srt', 'string'],
    ['vtt', 'string'],
    ['csv', 'string'],
    ['json', 'string'],
    ['html', 'string'],
    ['rtf', 'string'],
    ['pdf', 'string'],
    ['docx', 'bytes'],
    ['odt', 'bytes'],
  ])('renders %s as %s', async (format, kind) => {
    const output = await renderExport(format, transcript, options);
    expect(output instanceof Uint8Array ? 'bytes' : typeof output).toBe(kind);
  });

  it('refuses the project format', async () => {
    await expect(renderExport('qmr', transcript, options)).rejects.toThrow('qmr: use projectJson()');
  });
});
