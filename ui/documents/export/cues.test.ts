import { describe, expect, it } from 'vitest';
import { longAnswerTranscript, seg } from '../test_fixture';
import type { Segment, Word } from '../transcript';
import { cueTokens, displayWidth, tokenTexts } from './cue_tokens';
import { fillCues } from './cue_layout';
import { buildCues, DEFAULT_CUE_RULES, lineText, type Cue, type CueRules } from './cues';

const rules: CueRules = { ...DEFAULT_CUE_RULES };
const lines = (cue: Cue) => cue.lines.map((line) => lineText(line));
const texts = (cues: Cue[]) => cues.map(lines);

/** Words spoken evenly, one every `step` seconds from `start`. */
function spoken(text: string, start: number, step: number): Segment {
  const words: Word[] = text.split(' ').map((word, index) => ({ start: start + index * step, end: start + (index + 1) * step - 0.05, text: word }));
  return timed(words);
}

/** A segment of these words with their times. */
function timed(words: Word[]): Segment {
  const text = words.map((word) => word.text).join(' ');
  return { id: `w${words[0].start}`, start: words[0].start, end: words.at(-1)!.end, text, words };
}

describe('widths and tokens', () => {
  it.each([
    ['hello', 5],
    ['字幕', 4],
    ['ｈｉ', 4],
    ['שָׁלוֹם', 4],
    ['مَرْحَبًا', 5],
    ['\u200fabc', 3],
    ['😀x', 2],
  ])('%s takes %i columns', (text, width) => expect(displayWidth(text)).toBe(width));

  it('breaks spaced text between words and CJK between characters, keeping punctuation attached', () => {
    expect(tokenTexts(' two  words ').map((t) => t.text)).toEqual(['two', 'words']);
    expect(tokenTexts('今天「字幕」。好').map((t) => t.text)).toEqual(['今', '天', '「字', '幕」。', '好']);
    expect(tokenTexts('用 GPU 跑').map((t) => [t.text, t.spaced])).toEqual([['用', false], ['GPU', true], ['跑', true]]);
  });

  it('times tokens from the words, else in proportion to their letters', () => {
    const worded = spoken('one two three', 10, 1);
    expect(cueTokens(worded).map((t) => [t.start, t.end])).toEqual([[10, 10.95], [11, 11.95], [12, 12.95]]);
    const plain = cueTokens(seg(0, 10, 'aaaa bbbbbb'));
    expect(plain.map((t) => [t.start, t.end])).toEqual([[0, 4], [4, 10]]);
    // Words that no longer spell the text are not trusted.
    expect(cueTokens({ ...worded, text: 'one two four' }).map((t) => t.start)[2]).not.toBe(12);
  });
});

describe('line layout', () => {
  const long = 'The quick brown fox jumps over the lazy dog and then runs far away';

  it.each([
    ['a short text stays on one line', 'Hello there, friend.', [['Hello there, friend.']]],
    [
      'a longer one gets two balanced lines within 42 columns',
      long,
      [['The quick brown fox jumps over the', 'lazy dog and then runs far away']],
    ],
    [
      'a break after a comma wins over a slightly more even one',
      'I went to the market yesterday, and bought some fresh bread',
      [['I went to the market yesterday,', 'and bought some fresh bread']],
    ],
  ])('%s', (_, text, expected) => {
    expect(texts(buildCues([seg(0, 6, text)], rules, 0))).toEqual(expected);
  });

  it('never leaves one word alone on a line when another break fits', () => {
    const cue = buildCues([seg(0, 5, 'This sentence is almost exactly forty-two characters long ok')], rules, 0)[0];
    for (const line of cue.lines) expect(line.length).toBeGreaterThan(1);
    for (const line of lines(cue)) expect(displayWidth(line)).toBeLessThanOrEqual(42);
  });

  it('keeps a word longer than a line whole', () => {
    const word = 'Donaudampfschifffahrtsgesellschaftskapitänsmütze';
    expect(texts(buildCues([seg(0, 3, `A ${word} here`)], rules, 0)).flat(2)).toContain(word);
  });

  it('counts the speaker name before the first line', () => {
    const text = 'Thirty characters of the text!';
    expect(fillCues(seg(0, 3, text), rules, 0).layouts[0].lines).toHaveLength(1);
    expect(fillCues(seg(0, 3, text), rules, 20).layouts[0].lines).toHaveLength(2);
  });

  it('breaks Chinese by characters, a full-width character counting two columns', () => {
    const text = '今天我们讨论字幕的规则，每一行不能太长，否则观众来不及阅读内容。';
    const cues = buildCues([seg(0, 6, text)], rules, 0);
    expect(cues.flatMap(lines).join('')).toBe(text);
    for (const line of cues.flatMap(lines)) expect(displayWidth(line)).toBeLessThanOrEqual(42);
    expect(cues.flatMap(lines).some((line) => /^[，。]/.test(line))).toBe(false);
  });

  it('keeps right-to-left text in its logical order, broken at words', () => {
    const text = 'שלום לכולם וברוכים הבאים לפגישה השבועית שלנו על תכנון הפרויקט החדש';
    const cue = buildCues([seg(0, 6, text)], rules, 0)[0];
    expect(lines(cue).join(' ')).toBe(text);
    expect(cue.lines).toHaveLength(2);
  });

  it('uses at most the allowed lines, starting a new cue after that', () => {
    const text = Array.from({ length: 30 }, (_, i) => `word${i}`).join(' ');
    const cues = buildCues([seg(0, 30, text)], { ...rules, maxLines: 1 }, 0);
    expect(cues.length).toBeGreaterThan(3);
    for (const cue of cues) expect(cue.lines).toHaveLength(1);
    expect(cues.flatMap(lines).join(' ')).toBe(text);
  });
});

describe('cue breaks', () => {
  it('ends a cue with a sentence when the next one would not fit whole', () => {
    const cues = buildCues([seg(0, 8, 'This is the first sentence of the talk. And here comes a second one that is quite long indeed.')], rules, 0);
    expect(lines(cues[0]).join(' ')).toBe('This is the first sentence of the talk.');
  });

  it('starts a new cue when the speaker changes', () => {
    const cues = buildCues([seg(0, 1, 'Yes.', 'A'), seg(1, 2, 'No.', 'B')], rules, 0);
    expect(cues.map((cue) => cue.segment.speaker)).toEqual(['A', 'B']);
  });

  it('cuts a cue that would last longer than the maximum, at word times', () => {
    const segment = spoken('one two three four five six seven eight nine ten', 0, 1.2);
    const cues = buildCues([segment], rules, 0);
    expect(cues.length).toBe(2);
    for (const cue of cues) expect(cue.shownUntil - cue.shownFrom).toBeLessThanOrEqual(7);
    expect(cues[1].shownFrom).toBe(segment.words![cues[0].lines.flat().length].start);
  });
});

describe('cue times', () => {
  it.each<[string, Segment[], number, [number, number][]]>([
    ['word times give the cue its start and end', [spoken('Hello there my good friend', 2, 0.5)], 0, [[2, 4.45]]],
    ['a short cue lasts the minimum', [seg(1, 1.2, 'Hi.')], 0, [[1, 2]]],
    ['the minimum comes only from the pause before the next cue', [seg(1, 1.2, 'Hi.'), seg(1.5, 3, 'Hello.')], 0, [[1, 1.42], [1.5, 3]]],
    ['touching cues are parted by the gap', [seg(0, 2, 'One two.'), seg(2, 4, 'Three four.')], 0, [[0, 1.92], [2, 4]]],
    ['a fast cue borrows reading time from the pause', [seg(0, 1.5, 'These thirty-nine characters need time!')], 0, [[0, 2.295]]],
    ['the last cue ends with the audio', [seg(9.5, 9.6, 'End.')], 10, [[9.5, 10]]],
  ])('%s', (_, segments, duration, expected) => {
    expect(buildCues(segments, rules, duration).map((cue) => [cue.shownFrom, cue.shownUntil])).toEqual(expected);
  });

  it('gives times in whole milliseconds', () => {
    const [cue] = buildCues([seg(0.0004, 1.23456, 'Some words here.')], rules, 0);
    expect(cue.shownFrom * 1000).toBe(Math.round(cue.shownFrom * 1000));
    expect(cue.shownUntil * 1000).toBe(Math.round(cue.shownUntil * 1000));
  });
});

describe('cues too short to read', () => {
  const chinese = '我们今天讨论的是字幕的规则每一行不能太长否则观众来不及阅读我们还要注意每条字幕的时间答案。';
  it.each<[string, Segment[], number]>([
    ['an orphan word at the end of a long segment, the next speaker right after', longAnswerTranscript().segments, 24],
    ['a short sentence at the start of a segment', [spoken('Yes. We looked at every single number in the report and we still could not find the place where the money went missing last year.', 0, 0.3), seg(12, 13, 'Next.', 'B')], 0],
    ["a segment of one cue's worth and one word more", [spoken('Every single one of these words fits into exactly two lines of text and then one more word.', 0, 0.15), seg(2.8, 4, 'Next.', 'B')], 0],
    ['Chinese, broken between characters', [seg(0, 4.4, chinese), seg(4.45, 6, 'Next.', 'B')], 0],
  ])('%s: the words are spread anew over the whole segment', (_, segments, duration) => {
    const cues = buildCues(segments, rules, duration);
    for (const cue of cues) {
      expect(cue.shownUntil - cue.shownFrom).toBeGreaterThanOrEqual(rules.minDuration);
      expect(cue.lines.length).toBeLessThanOrEqual(rules.maxLines);
      for (const line of lines(cue)) expect(displayWidth(line)).toBeLessThanOrEqual(rules.maxLineWidth);
    }
    const ofFirst = cues.filter((cue) => cue.segment === segments[0]);
    expect(lineText(ofFirst.flatMap((cue) => cue.lines.flat()))).toBe(segments[0].text);
    // Balanced: the segment's cues hold about as much text each, within one line's width.
    const widths = ofFirst.map((cue) => cue.characters);
    expect(Math.max(...widths) - Math.min(...widths)).toBeLessThan(rules.maxLineWidth);
  });

  it("spreads the orphaned answer evenly over the four cues it filled, leaving the next speaker's cue alone", () => {
    const [answer, next] = longAnswerTranscript().segments;
    const cues = buildCues([answer, next], rules, 24);
    expect(cues.map((cue) => cue.lines.flat().length)).toEqual([15, 14, 16, 15, 4]);
    expect(cues.at(-1)).toMatchObject({ shownFrom: 20, shownUntil: 21.52 });
  });

  const fox = () => spoken('The quick brown fox jumps over the lazy dog and then it runs all the way back home again.', 0, 0.4);
  it.each<[string, Segment[], number, [number, number][]]>([
    ['the last words right before the end of the audio: the words are spread anew', [fox()], 7, [[0, 3.52], [3.6, 7]]],
    ['an end of the audio before the last words bounds no cue that starts after it', [fox()], 5, [[0, 6.72], [6.8, 7.8]]],
    [
      'a pause inside the segment: the last word shows early, into the pause',
      [timed([{ start: 0, end: 0.4, text: 'So,' }, { start: 7, end: 7.3, text: 'yes.' }]), seg(7.4, 8.4, 'Next.', 'B')],
      0,
      [[0, 1], [6.32, 7.32], [7.4, 8.4]],
    ],
    [
      'a word stretched over the pause: the cue before gives up what it does not need',
      [timed([{ start: 0, end: 0.3, text: 'We' }, { start: 0.3, end: 6.8, text: 'waited' }, { start: 6.9, end: 7.2, text: 'yes.' }]), seg(7.3, 8.3, 'Next.', 'B')],
      0,
      [[0, 6.14], [6.22, 7.22], [7.3, 8.3]],
    ],
    [
      'a short first cue: the long cue after it shows later',
      [seg(0, 1.9, 'Before.', 'B'), timed([{ start: 2, end: 2.3, text: 'Yes.' }, { start: 2.4, end: 9.1, text: 'so' }, { start: 9.1, end: 9.35, text: 'anyway.' }])],
      0,
      [[0, 1.9], [2, 3], [3.08, 9.35]],
    ],
    ['a lone short word between two other speakers stays short', [seg(0, 3, 'Did you see it?', 'A'), seg(3.1, 3.4, 'No.', 'B'), seg(3.5, 6, 'Well, I did.', 'C')], 0, [[0, 3], [3.1, 3.42], [3.5, 6]]],
  ])('%s', (_, segments, duration, expected) => {
    expect(buildCues(segments, rules, duration).map((cue) => [cue.shownFrom, cue.shownUntil])).toEqual(expected);
  });
});
