import { describe, expect, it } from 'vitest';
import { seg } from '../test_fixture';
import type { Transcript } from '../transcript';
import {
  addSpeaker,
  assignSpeakersManually,
  mergeIntoPrevious,
  nextSpeakerLabel,
  removeSegment,
  replaceAllIn,
  setSegmentSpeaker,
  setSegmentText,
  setSegmentTimes,
  speakerLabels,
} from './transcript_edits';

function transcript(overrides: Partial<Transcript> = {}): Transcript {
  return {
    segments: [seg(0, 2, 'Call (555) 1.2 now.', 'B'), seg(2, 4, 'Nothing here', 'A'), seg(4, 6, 'CALL again (555).')],
    duration: 6,
    engine: 'Test',
    language: 'en',
    speakers: {},
    createdAt: '2025-01-01T00:00:00.000Z',
    ...overrides,
  };
}

describe('replace all', () => {
  it.each([
    ['a dot matches only a dot', '1.2', 'x', ['Call (555) x now.', 'Nothing here', 'CALL again (555).'], 1],
    ['parentheses match literally', '(555)', '[n]', ['Call [n] 1.2 now.', 'Nothing here', 'CALL again [n].'], 2],
    ['case is ignored', 'call', 'ring', ['ring (555) 1.2 now.', 'Nothing here', 'ring again (555).'], 2],
    ['dollar patterns in the replacement stay literal', 'now', '$& $1 $$', ['Call (555) 1.2 $& $1 $$.', 'Nothing here', 'CALL again (555).'], 1],
    ['a pattern that would match anything matches nothing here', '.*', '', ['Call (555) 1.2 now.', 'Nothing here', 'CALL again (555).'], 0],
  ])('%s', (_name, find, replacement, texts, count) => {
    const result = replaceAllIn(transcript(), find, replacement);
    expect(result.transcript.segments.map((segment) => segment.text)).toEqual(texts);
    expect(result.count).toBe(count);
  });

  it('keeps untouched segments (and the whole transcript when nothing matched) as they were', () => {
    const before = transcript();
    const { transcript: after } = replaceAllIn(before, '555', '556');
    expect(after.segments[1]).toBe(before.segments[1]);
    expect(after.segments[0]).not.toBe(before.segments[0]);
    expect(replaceAllIn(before, 'absent', 'x').transcript).toBe(before);
    expect(replaceAllIn(before, '', 'x')).toEqual({ transcript: before, count: 0 });
  });
});

describe('speakers', () => {
  it('labels every segment A, after which Add speaker adds B with an empty name', () => {
    const plain = transcript({ segments: [seg(0, 1, 'one'), seg(1, 2, 'two', 'Z')] });
    const labelled = assignSpeakersManually(plain);
    expect(labelled.segments.map((segment) => segment.speaker)).toEqual(['A', 'A']);
    expect(speakerLabels(labelled)).toEqual(['A']);
    const added = addSpeaker(labelled);
    expect(added.speakers).toEqual({ B: '' });
    expect(speakerLabels(added)).toEqual(['A', 'B']);
  });

  it('lists segment speakers and named labels once each, sorted by code units', () => {
    expect(speakerLabels(transcript({ speakers: { C: 'Carla', a: '' } }))).toEqual(['A', 'B', 'C', 'a']);
  });

  it('takes the first free label from A upward', () => {
    expect(nextSpeakerLabel(['B', 'A', 'D'])).toBe('C');
    expect(nextSpeakerLabel([])).toBe('A');
  });

  it('removes the speaker field for no speaker; a named label nobody uses stays a label', () => {
    const before = transcript({ speakers: { B: 'Bea' } });
    const after = setSegmentSpeaker(before, before.segments[0].id, undefined);
    expect(after.segments[0]).not.toHaveProperty('speaker');
    expect(speakerLabels(after)).toEqual(['A', 'B']);
    expect(setSegmentSpeaker(before, before.segments[0].id, 'B')).toBe(before);
  });
});

describe('segment edits', () => {
  it('stores typed text untrimmed and leaves the other segments as they were', () => {
    const before = transcript();
    const after = setSegmentText(before, before.segments[1].id, '  Something  ');
    expect(after.segments[1].text).toBe('  Something  ');
    expect(after.segments[0]).toBe(before.segments[0]);
    expect(setSegmentText(before, before.segments[1].id, 'Nothing here')).toBe(before);
  });

  it('merges the second row into the first keeping its id, start and speaker; the first row has no previous', () => {
    const before = transcript();
    expect(mergeIntoPrevious(before, before.segments[0].id)).toBe(before);
    const merged = mergeIntoPrevious(before, before.segments[1].id);
    expect(merged.segments).toHaveLength(2);
    expect(merged.segments[0]).toMatchObject({ id: before.segments[0].id, start: 0, end: 4, speaker: 'B', text: 'Call (555) 1.2 now. Nothing here' });
  });

  it('deletes a segment and ignores an unknown id', () => {
    const before = transcript();
    expect(removeSegment(before, before.segments[1].id).segments.map((segment) => segment.id)).toEqual([before.segments[0].id, before.segments[2].id]);
    expect(removeSegment(before, 'nope')).toBe(before);
  });
});

describe('new segment times', () => {
  it('moves the edges, keeps joined pieces and words inside, and leaves other segments as they were', () => {
    const joined = {
      ...seg(0, 4, 'one two'),
      parts: [
        { start: 0, end: 2, text: 'one' },
        { start: 2, end: 4, text: 'two' },
      ],
      words: [
        { start: 0.2, end: 0.8, text: 'one' },
        { start: 2.5, end: 3.6, text: 'two' },
      ],
    };
    const before = transcript({ segments: [joined, seg(5, 6, 'next')] });
    const after = setSegmentTimes(before, joined.id, 0.5, 3);
    const moved = after.segments[0];
    expect([moved.start, moved.end]).toEqual([0.5, 3]);
    expect(moved.parts).toEqual([
      { start: 0.5, end: 2, text: 'one' },
      { start: 2, end: 3, text: 'two' },
    ]);
    expect(moved.words).toEqual([
      { start: 0.5, end: 0.8, text: 'one' },
      { start: 2.5, end: 3, text: 'two' },
    ]);
    expect(after.segments[1]).toBe(before.segments[1]);
    expect(setSegmentTimes(before, joined.id, 0, 4)).toBe(before);
  });
});
