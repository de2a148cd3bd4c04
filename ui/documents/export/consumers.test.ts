/**
 * The binary and subtitle formats opened by real programs: LibreOffice must read the DOCX, ODT and
 * RTF files and give the expected text, and FFmpeg must read the SubRip and WebVTT files as subtitles.
 */
import { spawnSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { pathToFileURL } from 'node:url';
import { afterAll, beforeAll, describe, expect, it, vi } from 'vitest';
import { splitIntoSentences } from '../sentences';
import { fixtureOptions, fixtureTranscript } from '../test_fixture';
import { clockTime } from './clock';
import { writeDocx } from './docx';
import { writeOdt } from './odt';
import { writeRtf } from './rtf';
import { writeSubRip } from './subrip';
import { writeWebVtt } from './webvtt';

function available(program: string): boolean {
  const found = spawnSync(program, ['--version'], { stdio: 'ignore', timeout: 60_000 }).error === undefined;
  if (!found) console.warn(`SKIPPED: ${program} is not installed, so its check of the export files does not run`);
  return found;
}

const hasSoffice = available('soffice');
const hasFfmpeg = available('ffmpeg');
const dir = mkdtempSync(join(tmpdir(), 'qmr-consumers-'));
const transcript = fixtureTranscript();
const options = fixtureOptions();
const DATE = '14.03.2025 10:30';

beforeAll(() => {
  vi.spyOn(Date.prototype, 'toLocaleString').mockReturnValue(DATE);
});
afterAll(() => {
  vi.restoreAllMocks();
  rmSync(dir, { recursive: true, force: true });
});

/** The lines a reader should find, with runs of blanks counted as one space. */
const expectedLines = [
  'Team <sync> & "notes"',
  'File: meeting.mp3',
  'Duration: 1:02:05',
  'Language: en',
  'Engine: Deepgram',
  `Date: ${DATE}`,
  '00:00:00 Dana "D" <Host>: Hello & welcome to <Quillmere>.',
  '00:00:02 Dana "D" <Host>: We start now, "really".',
  '00:00:06 Speaker B: שלום לכולם, זה מבחן.',
  '00:00:10 Speaker B: 今天我们讨论字幕。',
  "00:00:12 Dana \"D\" <Host>: Ok! It's {done}\\.",
];

const textLines = (text: string) =>
  text
    .replace(/^\ufeff/, '')
    .split(/\r?\n/)
    .map((line) => line.replace(/[\u200e\u200f]/g, '').replace(/\s+/g, ' ').trim())
    .filter((line) => line !== '');

/** Converts the files with LibreOffice into `format`; a private profile keeps parallel runs apart. */
function convert(format: string, files: string[]): string {
  const out = join(dir, `out-${format.split(':')[0]}`);
  const profile = pathToFileURL(join(dir, 'profile')).href;
  const run = spawnSync('soffice', [`-env:UserInstallation=${profile}`, '--headless', '--convert-to', format, '--outdir', out, ...files], {
    encoding: 'utf8',
    timeout: 170_000,
  });
  expect(run.status, run.stderr).toBe(0);
  return out;
}

/** The writing mode LibreOffice gives the paragraph holding `text`, from its flat XML. */
function writingModeOf(flatXml: string, text: string): string {
  const paragraph = flatXml.match(new RegExp(`<text:p text:style-name="([^"]+)">(?:(?!</text:p>)[\\s\\S])*${text}`));
  expect(paragraph, text).not.toBeNull();
  const style = flatXml.match(new RegExp(`<style:style style:name="${paragraph![1]}"[^>]*>\\s*<style:paragraph-properties[^>]*>`));
  return style?.[0].match(/style:writing-mode="([^"]+)"/)?.[1] ?? 'inherited';
}

describe.skipIf(!hasSoffice)('LibreOffice', { timeout: 180_000 }, () => {
  const files = ['word.docx', 'open.odt', 'rich.rtf'].map((name) => join(dir, name));
  beforeAll(async () => {
    writeFileSync(files[0], await writeDocx(transcript, options));
    writeFileSync(files[1], writeOdt(transcript, options));
    writeFileSync(files[2], writeRtf(transcript, options));
  });

  it('opens the DOCX, ODT and RTF files and reads the expected text', () => {
    const out = convert('txt:Text (encoded):UTF8', files);
    for (const name of ['word', 'open', 'rich']) {
      expect(textLines(readFileSync(join(out, `${name}.txt`), 'utf8')), name).toEqual(expectedLines);
    }
  });

  it('reads the Hebrew paragraph as right to left and the others as left to right', () => {
    const out = convert('fodt', files);
    for (const name of ['word', 'open', 'rich']) {
      const flat = readFileSync(join(out, `${name}.fodt`), 'utf8');
      expect(writingModeOf(flat, 'שלום'), name).toBe('rl-tb');
      expect(writingModeOf(flat, 'Hello'), name).not.toBe('rl-tb');
    }
  });
});

/** Cues as FFmpeg reads them, re-written as SubRip. */
function ffmpegCues(file: string): { timing: string; text: string }[] {
  const run = spawnSync('ffmpeg', ['-nostdin', '-v', 'error', '-i', file, '-f', 'srt', '-'], { encoding: 'utf8', timeout: 60_000 });
  expect(run.status, run.stderr).toBe(0);
  expect(run.stderr).toBe('');
  return run.stdout
    .trim()
    .split(/\r?\n\r?\n/)
    .map((cue) => {
      const [, timing, ...text] = cue.split(/\r?\n/);
      return { timing, text: text.join('\n') };
    });
}

/** FFmpeg drops what looks like markup tags, and leaves some entities and brace escapes of its own. */
const comparable = (text: string) =>
  text.replace(/<[^>]*>/g, '').replace(/&quot;/g, '"').replace(/\\([{}])/g, '$1').replace(/\s+/g, ' ').trim();

describe.skipIf(!hasFfmpeg)('FFmpeg', () => {
  const cues = splitIntoSentences(transcript.segments).filter((segment) => segment.text.trim() !== '');
  const timings = cues.map(
    (cue) => `${clockTime(cue.start, true, ',')} --> ${clockTime(Math.max(cue.end, cue.start + 0.5), true, ',')}`,
  );

  it('reads every SubRip cue with its times and text', () => {
    const file = join(dir, 'subs.srt');
    writeFileSync(file, writeSubRip(transcript, options));
    const read = ffmpegCues(file);
    expect(read.map((cue) => cue.timing)).toEqual(timings);
    expect(read.map((cue) => comparable(cue.text))).toEqual(
      cues.map((cue) => comparable(`${cue.speaker === 'A' ? 'Dana "D" <Host>' : 'Speaker B'}: ${cue.text}`)),
    );
  });

  it('reads every WebVTT cue with its times and text', () => {
    const file = join(dir, 'subs.vtt');
    writeFileSync(file, writeWebVtt(transcript, options));
    const read = ffmpegCues(file);
    expect(read.map((cue) => cue.timing)).toEqual(timings);
    expect(read.map((cue) => comparable(cue.text))).toEqual(cues.map((cue) => comparable(cue.text)));
  });
});
