/**
 * Real subtitle readers take what we write: ffmpeg, the webvtt-parser validator and the subtitle
 * parser, over every subtitle golden file; and what we write reads back into the same file.
 */
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readdirSync, readFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { parseSync } from 'subtitle';
import { describe, expect, it } from 'vitest';
// @ts-expect-error the validator ships no types
import { WebVTTParser } from 'webvtt-parser';
import { DEFAULT_CUE_RULES } from '../export/cues';
import { writeSubRip } from '../export/subrip';
import { writeWebVtt } from '../export/webvtt';
import { fixtureOptions, fixtureTranscript, wordedTranscript } from '../test_fixture';
import { subtitleTranscript } from './subtitle_transcript';

const golden = join(__dirname, '../export/golden');
const files = readdirSync(golden).filter((name) => /\.(srt|vtt)$/.test(name));
const hasFfmpeg = (() => {
  try {
    execFileSync('ffmpeg', ['-version'], { stdio: 'ignore' });
    return true;
  } catch {
    return false;
  }
})();

describe.each(files)('%s', (name) => {
  const text = readFileSync(join(golden, name), 'utf8');
  const cueCount = (text.match(/ --> /g) ?? []).length;

  it.runIf(hasFfmpeg)('is read by ffmpeg without an error', () => {
    const out = join(mkdtempSync(join(tmpdir(), 'qmr-subs-')), `copy.${name.endsWith('.srt') ? 'vtt' : 'srt'}`);
    execFileSync('ffmpeg', ['-v', 'error', '-xerror', '-i', join(golden, name), '-y', out], { stdio: 'pipe' });
    expect((readFileSync(out, 'utf8').match(/ --> /g) ?? []).length).toBe(cueCount);
  });

  it('is read by the subtitle parser, cue for cue', () => {
    const cues = parseSync(text).filter((node) => node.type === 'cue');
    expect(cues).toHaveLength(cueCount);
  });

  it.runIf(name.endsWith('.vtt'))('passes the WebVTT validator with no error', () => {
    const tree = new WebVTTParser().parse(text, 'subtitles');
    // The one-line cues keep their HTML escape byte for byte: the validator, which follows the first
    // WebVTT drafts, flags "&quot;", which browsers and the current WebVTT grammar accept.
    const legacyQuotes = name === 'fixture.vtt' ? (text.match(/&quot;/g) ?? []).length : 0;
    expect(tree.errors.filter((error: { message: string }) => error.message !== 'Incorrect escape.')).toEqual([]);
    expect(tree.errors).toHaveLength(legacyQuotes);
    expect(tree.cues).toHaveLength(cueCount);
  });
});

describe('round trip', () => {
  const ruled = fixtureOptions({ subtitles: { rules: { ...DEFAULT_CUE_RULES }, karaoke: false } });
  const karaoke = fixtureOptions({ subtitles: { rules: { ...DEFAULT_CUE_RULES }, karaoke: true } });
  it.each([
    ['one line per cue, SubRip', 'srt', writeSubRip, fixtureTranscript(), fixtureOptions()],
    ['one line per cue, WebVTT', 'vtt', writeWebVtt, fixtureTranscript(), fixtureOptions()],
    ['rules, SubRip', 'srt', writeSubRip, fixtureTranscript(), ruled],
    ['rules, WebVTT', 'vtt', writeWebVtt, fixtureTranscript(), ruled],
    ['karaoke WebVTT with words', 'vtt', writeWebVtt, wordedTranscript(), karaoke],
  ] as const)('%s: write, read and write again gives the same file', (_, kind, write, transcript, options) => {
    const first = write(transcript, options);
    const again = write(subtitleTranscript(first, kind, transcript.createdAt), options);
    expect(again).toBe(first);
  });
});
