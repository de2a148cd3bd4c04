import { describe, expect, it } from 'vitest';
import { countBlocks, groupIntoBlocks } from './blocks';
import { fixtureSegments, seg } from './test_fixture';
import type { Segment } from './transcript';

/** Unlabelled one-second segments, one second apart. */
function unlabelled(count: number, gap = 1): Segment[] {
  return Array.from({ length: count }, (_, index) => seg(index * (1 + gap), index * (1 + gap) + 1, `w${index}`));
}

const texts = (blocks: Segment[]) => blocks.map((block) => block.text);

describe('groupIntoBlocks', () => {
  it('joins five unlabelled segments and starts a new block with the sixth', () => {
    const blocks = groupIntoBlocks(unlabelled(6));
    expect(texts(blocks)).toEqual(['w0 w1 w2 w3 w4', 'w5']);
    expect(blocks[0]).toMatchObject({ start: 0, end: 9 });
    expect(blocks[0]).not.toHaveProperty('speaker');
    expect(blocks[0].parts).toHaveLength(5);
    expect(blocks[1]).not.toHaveProperty('parts');
  });

  it('breaks unlabelled text at a pause of more than 2.5 s, not at exactly 2.5 s', () => {
    expect(texts(groupIntoBlocks([seg(0, 1, 'a'), seg(3.5, 4, 'b'), seg(6.51, 7, 'c')]))).toEqual(['a b', 'c']);
  });

  it('keeps one speaker in one block across long pauses until the text passes 900 units', () => {
    const sentence = `${'x'.repeat(99)}.`;
    const segments = Array.from({ length: 12 }, (_, index) => seg(index * 12, index * 12 + 2, sentence, 'A'));
    const blocks = groupIntoBlocks(segments);
    // Nine sentences make 908 units, more than 900: the tenth starts a new block.
    expect(blocks.map((block) => block.text.length)).toEqual([908, 302]);
    expect(blocks[0].parts).toHaveLength(9);
    expect(blocks.every((block) => block.speaker === 'A')).toBe(true);
  });

  it('lets a block pass 900 units by the one segment that joins while it is still shorter', () => {
    const blocks = groupIntoBlocks([seg(0, 1, 'y'.repeat(900), 'A'), seg(1, 2, 'z'.repeat(500), 'A'), seg(2, 3, 'w', 'A')]);
    expect(blocks.map((block) => block.text.length)).toEqual([1401, 1]);
  });

  it('starts a block at every change of speaker, an absent speaker counting as one of its own', () => {
    const blocks = groupIntoBlocks([seg(0, 1, 'a', 'A'), seg(1, 2, 'b'), seg(2, 3, 'c'), seg(3, 4, 'd', 'B'), seg(4, 5, 'e', 'A')]);
    expect(blocks.map((block) => [block.speaker, block.text])).toEqual([
      ['A', 'a'],
      [undefined, 'b c'],
      ['B', 'd'],
      ['A', 'e'],
    ]);
  });

  it('skips empty segments, trims texts and takes fresh ids', () => {
    const input = fixtureSegments();
    const snapshot = structuredClone(input);
    const blocks = groupIntoBlocks(input);
    expect(input).toEqual(snapshot);
    expect(texts(blocks)).toEqual([
      'Hello & welcome to <Quillmere>. We start now, "really".',
      'שלום לכולם, זה מבחן. 今天我们讨论字幕。',
      "Ok! It's {done}\\.",
    ]);
    expect(new Set(blocks.map((block) => block.id)).size).toBe(3);
    expect(blocks.some((block) => input.some((segment) => segment.id === block.id))).toBe(false);
  });

  it('carries the pieces of merged segments, so every joined piece keeps its timing', () => {
    const [first] = groupIntoBlocks(fixtureSegments());
    expect(first.parts).toEqual([
      { start: 0, end: 2.5, text: 'Hello & welcome to <Quillmere>.' },
      { start: 2.5, end: 4, text: 'We start now' },
      { start: 4.2, end: 5.1, text: ', "really".' },
    ]);
    expect(first).toMatchObject({ start: 0, end: 5.1, speaker: 'A' });
  });

  it('keeps the parts of a lone merged segment and drops stale ones', () => {
    const merged = fixtureSegments()[1];
    expect(groupIntoBlocks([merged])[0].parts).toEqual(merged.parts);
    expect(groupIntoBlocks([{ ...merged, text: 'edited' }])[0]).not.toHaveProperty('parts');
  });
});

describe('countBlocks', () => {
  it('counts the blocks the grouping makes', () => {
    // Long labelled texts reach the size limit; CJK and punctuation join without a space.
    const long = Array.from({ length: 40 }, (_, index) => seg(index, index + 1, index % 3 ? `word number ${index} of a long turn` : '，继续说', 'A'));
    for (const segments of [unlabelled(6), unlabelled(12, 3), fixtureSegments(), long, []]) {
      expect(countBlocks(segments)).toBe(groupIntoBlocks(segments).length);
    }
  });
});
