import { describe, expect, it } from 'vitest';
import { chunkText, splitIntoSentences, splitSentences } from './sentences';
import { fixtureSegments, seg } from './test_fixture';

const visible = (text: string) => text.replace(/\s+/g, '');

describe('splitSentences', () => {
  it.each([
    ['One. Two! Three?', ['One. ', 'Two! ', 'Three?']],
    ['Wait... what?! ok', ['Wait... ', 'what?! ', 'ok']],
    ['今天。明天！好', ['今天。', '明天！', '好']],
    // Terminators no sentence covers go in front of the next sentence, or after the last at the end.
    ['...so. ?? Then', ['...so. ', '?? Then']],
    ['End. !!', ['End. !!']],
    ['?!', ['?!']],
    ['', []],
  ])('divides %j without losing a character', (text, sentences) => {
    expect(splitSentences(text)).toEqual(sentences);
    expect(splitSentences(text).join('')).toBe(text);
  });
});

describe('chunkText', () => {
  it('packs whole sentences while they fit', () => {
    expect(chunkText('Aa bb. Cc dd. Ee ff.', 13)).toEqual(['Aa bb. Cc dd.', 'Ee ff.']);
  });

  it('cuts an overlong sentence at whitespace and never breaks a word', () => {
    expect(chunkText('one two three four', 9)).toEqual(['one two', 'three', 'four']);
    expect(chunkText('a supercalifragilistic b', 5)).toEqual(['a', 'supercalifragilistic', 'b']);
  });

  it.each(['\t', '\n', '\u00a0', '\u2003', '\u2028', '\u3000', '\ufeff'])('breaks words at %j as trim() counts it blank', (blank) => {
    expect(chunkText(`ab${blank}cd`, 3)).toEqual(['ab', 'cd']);
  });

  it('does not break at a zero-width space, which is no whitespace', () => {
    expect(chunkText('ab\u200bcd', 3)).toEqual(['ab\u200bcd']);
  });

  it('continues packing after the rest of a cut sentence', () => {
    expect(chunkText('one two three four. Go.', 12)).toEqual(['one two', 'three four.', 'Go.']);
  });

  it('keeps uncovered terminators and emits no blank piece', () => {
    const text = '!! Start here. ?? Then   more words follow here.   ';
    const pieces = chunkText(text, 15);
    expect(pieces.every((piece) => piece !== '' && piece === piece.trim() && piece.length <= 15)).toBe(true);
    expect(visible(pieces.join(''))).toBe(visible(text));
    expect(chunkText('   ', 10)).toEqual([]);
  });
});

describe('splitIntoSentences', () => {
  it('cuts a 200-unit segment into pieces of at most 84 units whose times fill the segment', () => {
    const words = Array.from({ length: 40 }, (_, index) => `w${String(index).padStart(3, '0')}`).join(' ');
    const text = `${words.slice(0, 99)}. ${words.slice(100, 199)}`;
    expect(text).toHaveLength(200);
    const pieces = splitIntoSentences([seg(10, 30, text, 'B')]);
    expect(pieces.length).toBeGreaterThan(2);
    expect(pieces.every((piece) => piece.text.length <= 84 && piece.speaker === 'B' && !piece.parts)).toBe(true);
    expect(pieces[0].start).toBe(10);
    expect(pieces[pieces.length - 1].end).toBe(30);
    pieces.slice(1).forEach((piece, index) => expect(piece.start).toBe(pieces[index].end));
    const total = pieces.reduce((sum, piece) => sum + piece.text.length, 0);
    pieces.forEach((piece) => expect(piece.end - piece.start).toBeCloseTo((20 * piece.text.length) / total, 9));
    expect(new Set(pieces.map((piece) => piece.id)).size).toBe(pieces.length);
  });

  it('keeps a segment of 90 units whole, the same object when nothing changes', () => {
    const whole = seg(0, 9, 'x'.repeat(90), 'A');
    expect(splitIntoSentences([whole])[0]).toBe(whole);
    const padded = { ...whole, text: ` ${whole.text} `, parts: [{ start: 0, end: 9, text: 'stale' }] };
    expect(splitIntoSentences([padded])).toEqual([whole]);
  });

  it('gives each consistent part its own segment and ignores stale parts', () => {
    const [, merged] = fixtureSegments();
    expect(splitIntoSentences([merged]).map(({ start, end, text, speaker }) => ({ start, end, text, speaker }))).toEqual([
      { start: 2.5, end: 4, text: 'We start now', speaker: 'A' },
      { start: 4.2, end: 5.1, text: ', "really".', speaker: 'A' },
    ]);
    const edited = { ...merged, text: 'We start later.' };
    expect(splitIntoSentences([edited])).toEqual([{ id: 's2', start: 2.5, end: 5.1, text: 'We start later.', speaker: 'A' }]);
  });

  it('skips empty segments and leaves its input alone', () => {
    const input = fixtureSegments();
    const snapshot = structuredClone(input);
    expect(splitIntoSentences(input)).toHaveLength(6);
    expect(input).toEqual(snapshot);
  });
});
