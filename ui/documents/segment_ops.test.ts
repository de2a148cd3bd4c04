import { describe, expect, it } from 'vitest';
import { mergeSegments, mergeWithNext, splitSegment, splitSegmentIn } from './segment_ops';
import { fixtureSegments, seg } from './test_fixture';
import type { Segment } from './transcript';

describe('mergeSegments', () => {
  it('merges two plain segments into the first, remembering both timings as parts', () => {
    const first = seg(1, 2, ' Hello ', 'A');
    const merged = mergeSegments(first, seg(2.5, 4, 'world ', 'B'));
    expect(merged).toEqual({
      id: first.id,
      start: 1,
      end: 4,
      text: 'Hello world',
      speaker: 'A',
      parts: [
        { start: 1, end: 2, text: 'Hello' },
        { start: 2.5, end: 4, text: 'world' },
      ],
    });
  });

  it('appends to the parts of an already merged segment', () => {
    const [, merged] = fixtureSegments();
    const result = mergeSegments(merged, seg(6, 7, 'Go.'));
    expect(result.text).toBe('We start now, "really". Go.');
    expect(result.parts?.map((part) => part.text)).toEqual(['We start now', ', "really".', 'Go.']);
  });

  it('drops all parts when either side has stale ones, and keeps no speaker the first lacks', () => {
    const [, merged] = fixtureSegments();
    const edited = { ...merged, text: 'We begin.' };
    expect(mergeSegments(edited, seg(6, 7, 'Go.', 'A'))).not.toHaveProperty('parts');
    expect(mergeSegments(seg(0, 1, 'Go', undefined), edited)).not.toHaveProperty('parts');
    expect(mergeSegments(seg(0, 1, 'Go'), seg(1, 2, 'on', 'B'))).not.toHaveProperty('speaker');
  });
});

describe('splitSegment', () => {
  const plain = seg(10, 20, 'Hello there world', 'A');

  it.each([0, 17, 100, -3])('refuses a split with nothing on one side (position %d)', (position) => {
    expect(splitSegment(plain, position)).toBeUndefined();
  });

  it('refuses a split where one side holds only blanks', () => {
    expect(splitSegment(seg(0, 1, '   word'), 2)).toBeUndefined();
  });

  it('divides the time in proportion to the caret position elsewhere', () => {
    const [left, right] = splitSegment(plain, 5)!;
    expect(left).toEqual({ id: plain.id, start: 10, end: 10 + (10 * 5) / 17, text: 'Hello', speaker: 'A' });
    expect(right).toMatchObject({ start: 10 + (10 * 5) / 17, end: 20, text: 'there world', speaker: 'A' });
    expect(right.id).not.toBe(plain.id);
  });

  it('restores the times both halves had when split exactly at a former join', () => {
    const a = seg(1, 2.4, 'First half,', 'B');
    const b = seg(3, 5, 'second half.', 'B');
    const merged = mergeSegments(a, b);
    const [left, right] = splitSegment(merged, merged.text.indexOf('second'))!;
    expect(left).toEqual({ id: a.id, start: 1, end: 2.4, text: 'First half,', speaker: 'B' });
    expect(right).toMatchObject({ start: 3, end: 5, text: 'second half.', speaker: 'B' });
    expect(right).not.toHaveProperty('parts');
  });

  it('keeps the parts on each side of the join when more than one remains there', () => {
    const three = mergeSegments(mergeSegments(seg(0, 1, 'one'), seg(2, 3, 'two')), seg(4, 5, 'three'));
    const [left, right] = splitSegment(three, 'one two '.length)!;
    expect(left.parts).toEqual([
      { start: 0, end: 1, text: 'one' },
      { start: 2, end: 3, text: 'two' },
    ]);
    expect(left.end).toBe(3);
    expect(right).toMatchObject({ start: 4, end: 5, text: 'three' });
    expect(right).not.toHaveProperty('parts');
  });

  it('splits a merged segment inside a piece, or one with stale parts, by proportion and without parts', () => {
    const merged = mergeSegments(seg(0, 2, 'alpha beta'), seg(4, 6, 'gamma'));
    const [left, right] = splitSegment(merged, 5)!;
    expect([left.end, right.start]).toEqual([6 * (5 / 16), 6 * (5 / 16)]);
    expect(left).not.toHaveProperty('parts');
    expect(right).not.toHaveProperty('parts');

    const edited = { ...merged, text: 'alpha beta gamma!' };
    const [staleLeft] = splitSegment(edited, 'alpha beta '.length)!;
    expect(staleLeft.end).toBeCloseTo(6 * (11 / 17), 12);
  });
});

describe('list operations', () => {
  const list = (): Segment[] => [seg(0, 1, 'a b', 'A'), seg(1, 2, 'c'), seg(2, 3, 'd')];

  it('split one segment and keep every other segment as the same object', () => {
    const before = list();
    const split = splitSegmentIn(before, before[0].id, 1);
    expect(split.map((segment) => segment.text)).toEqual(['a', 'b', 'c', 'd']);
    expect(split[2]).toBe(before[1]);
    expect(split[3]).toBe(before[2]);
    expect(before.map((segment) => segment.text)).toEqual(['a b', 'c', 'd']);
  });

  it('merge a segment with the next and keep the others as the same objects', () => {
    const before = list();
    const merged = mergeWithNext(before, before[1].id);
    expect(merged.map((segment) => segment.text)).toEqual(['a b', 'c d']);
    expect(merged[0]).toBe(before[0]);
    expect(before).toHaveLength(3);
  });

  it('return the same list for an unknown id, a refused split or the last segment', () => {
    const before = list();
    expect(splitSegmentIn(before, 'missing', 1)).toBe(before);
    expect(splitSegmentIn(before, before[1].id, 1)).toBe(before);
    expect(mergeWithNext(before, 'missing')).toBe(before);
    expect(mergeWithNext(before, before[2].id)).toBe(before);
  });
});
