import { describe, expect, it } from 'vitest';
import type { Segment } from '../../transcript';
import { MIN_SEGMENT_LENGTH, dragEdge, edgeLimits, edgeNear } from './segment_timing';

const segments: Segment[] = [
  { id: 'a', start: 1, end: 3, text: 'one' },
  { id: 'b', start: 4, end: 6, text: 'two' },
  { id: 'c', start: 6, end: 9, text: 'three' },
];

describe('dragging a segment edge', () => {
  it('stops at the neighbours and keeps a minimum length', () => {
    expect(edgeLimits(segments, 1, 'start', 10)).toEqual([3, 6 - MIN_SEGMENT_LENGTH]);
    expect(edgeLimits(segments, 1, 'end', 10)).toEqual([4 + MIN_SEGMENT_LENGTH, 6]);
    expect(edgeLimits(segments, 0, 'start', 10)).toEqual([0, 3 - MIN_SEGMENT_LENGTH]);
    expect(edgeLimits(segments, 2, 'end', 10)).toEqual([6 + MIN_SEGMENT_LENGTH, 10]);
    expect(dragEdge(segments, 1, 'start', 2.2, 10)).toEqual({ start: 3, end: 6 });
    expect(dragEdge(segments, 1, 'end', 7, 10)).toEqual({ start: 4, end: 6 });
    expect(dragEdge(segments, 1, 'end', 4, 10)).toEqual({ start: 4, end: 4.1 });
  });

  it('takes a quiet moment within its limits, and rounds to milliseconds', () => {
    expect(dragEdge(segments, 1, 'start', 3.61234, 10)).toEqual({ start: 3.612, end: 6 });
    expect(dragEdge(segments, 1, 'start', 3.6, 10, 3.5)).toEqual({ start: 3.5, end: 6 });
    // A quiet moment over the neighbour is ignored.
    expect(dragEdge(segments, 1, 'start', 3.1, 10, 2.9)).toEqual({ start: 3.1, end: 6 });
  });

  it('never lets an edge of overlapping segments move further over its neighbour', () => {
    const overlapping: Segment[] = [
      { id: 'a', start: 0, end: 5, text: 'x' },
      { id: 'b', start: 4, end: 8, text: 'y' },
    ];
    expect(edgeLimits(overlapping, 1, 'start', 10)[0]).toBe(4);
    expect(edgeLimits(overlapping, 0, 'end', 10)[1]).toBe(5);
  });

  it('picks the nearest edge within reach, the next segment start on a shared edge', () => {
    expect(edgeNear(segments, 3.05, 0.1, 0, 10)).toEqual({ index: 0, edge: 'end' });
    expect(edgeNear(segments, 6, 0.1, 0, 10)).toEqual({ index: 2, edge: 'start' });
    expect(edgeNear(segments, 5, 0.1, 0, 10)).toBeNull();
    // Out of the view: not offered.
    expect(edgeNear(segments, 1, 0.1, 2, 10)).toBeNull();
  });
});
