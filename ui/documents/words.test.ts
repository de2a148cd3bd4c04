import { describe, expect, it } from 'vitest';
import { groupIntoBlocks } from './blocks';
import { setSegmentText, replaceAllIn } from './editor/transcript_edits';
import { mergeSegments, splitSegment } from './segment_ops';
import { fixtureTranscript } from './test_fixture';
import type { Segment, Word } from './transcript';
import { retimeWords, splitWords, wordsConsistent } from './words';

const w = (start: number, end: number, text: string): Word => ({ start, end, text });
const worded: Segment = {
  id: 'x',
  start: 0,
  end: 4,
  text: 'one two three four',
  words: [w(0, 0.8, 'one'), w(1, 1.8, 'two'), w(2, 2.8, 'three'), w(3, 3.8, 'four')],
};

describe('words are trusted while they spell the text', () => {
  it.each([
    ['the same words', 'one two three four', true],
    ['other blanks between them', ' one  two\nthree four ', true],
    ['a changed word', 'one two tree four', false],
    ['no letters', '   ', false],
  ])('%s', (_, text, trusted) => expect(wordsConsistent({ ...worded, text })).toBe(trusted));

  it('also for text without spaces', () => {
    expect(wordsConsistent({ id: 'c', start: 0, end: 1, text: '今天好', words: [w(0, 0.5, '今天'), w(0.5, 1, '好')] })).toBe(true);
  });
});

describe('split and merge divide and join the words', () => {
  it('splits at a word boundary, each half ending and starting with its words', () => {
    const [left, right] = splitSegment(worded, 8)!;
    expect([left.text, left.start, left.end, left.words]).toEqual(['one two', 0, 1.8, worded.words!.slice(0, 2)]);
    expect([right.text, right.start, right.end, right.words]).toEqual(['three four', 2, 4, worded.words!.slice(2)]);
  });

  it('cuts a word the caret stands in, sharing its time by letters', () => {
    expect(splitWords(worded.words!, 5)).toEqual([
      [w(0, 0.8, 'one'), w(1, 1 + (0.8 * 2) / 3, 'tw')],
      [w(1 + (0.8 * 2) / 3, 1.8, 'o'), w(2, 2.8, 'three'), w(3, 3.8, 'four')],
    ]);
  });

  it('merges back into the same words, and drops them when one half has none', () => {
    const [left, right] = splitSegment(worded, 8)!;
    expect(mergeSegments(left, right).words).toEqual(worded.words);
    const plain = { ...right, words: undefined };
    expect(mergeSegments(left, plain)).not.toHaveProperty('words');
  });

  it('keeps the words of segments grouped into one block, or none when one segment has none', () => {
    const [left, right] = splitSegment(worded, 8)!;
    expect(groupIntoBlocks([left, right])[0].words).toEqual(worded.words);
    const { words: _dropped, ...plain } = right;
    expect(groupIntoBlocks([left, plain])[0]).not.toHaveProperty('words');
  });
});

describe('typing keeps unchanged words and interpolates the rest', () => {
  it.each<[string, string, Word[] | undefined]>([
    ['blanks only: the same list', 'one two  three four', worded.words],
    ['a word changed in the middle', 'one too three four', [w(0, 0.8, 'one'), w(1, 1.8, 'too'), w(2, 2.8, 'three'), w(3, 3.8, 'four')]],
    ['two words typed between two', 'one two and a three four', [w(0, 0.8, 'one'), w(1, 1.8, 'two'), w(1.8, 1.95, 'and'), w(1.95, 2, 'a'), w(2, 2.8, 'three'), w(3, 3.8, 'four')]],
    ['a word removed', 'one three four', [w(0, 0.8, 'one'), w(2, 2.8, 'three'), w(3, 3.8, 'four')]],
    ['a new first word', 'zero one two three four', [w(0, 0, 'zero'), ...worded.words!]],
    ['a new last word', 'one two three four five', [...worded.words!, w(3.8, 4, 'five')]],
    ['everything erased', '  ', undefined],
  ])('%s', (_, text, expected) => {
    const words = retimeWords(worded, text);
    expect(words?.map((word) => ({ ...word, start: +word.start.toFixed(6), end: +word.end.toFixed(6) }))).toEqual(expected);
    if (words) expect(wordsConsistent({ ...worded, text, words })).toBe(true);
  });

  it('through the editor, and the old transcript (what undo restores) keeps the old words', () => {
    const before = { ...fixtureTranscript(), segments: [worded] };
    const typed = setSegmentText(before, 'x', 'one two three for');
    expect(typed.segments[0].words!.map((word) => word.text)).toEqual(['one', 'two', 'three', 'for']);
    expect(typed.segments[0].words![2]).toBe(worded.words![2]);
    expect(before.segments[0].words).toBe(worded.words);
    expect(replaceAllIn(before, 'four', 'five').transcript.segments[0].words!.at(-1)).toEqual(w(3, 3.8, 'five'));
  });

  it('drops words that no longer spelled the text before the edit', () => {
    expect(retimeWords({ ...worded, text: 'something else' }, 'something else!')).toBeUndefined();
  });
});
