import { describe, expect, it } from 'vitest';
import type { Segment } from '../../transcript';
import { CLICK_SLOP_PX, EDGE_REACH_PX, edgeAtX, moveTo, pressAt, seekOnRelease } from './pointer_gesture';

const segments: Segment[] = [
  { id: 'a', start: 0.5, end: 3, text: 'one' },
  { id: 'b', start: 3.5, end: 7, text: 'two' },
  { id: 'c', start: 7.5, end: 12, text: 'three' },
];
// A minute across 600 pixels: the half-second pause between a and b is 5 pixels wide, all of it
// within reach of an edge.
const view = { start: 0, span: 60 };
const width = 600;

describe('a press on the timeline', () => {
  it.each([
    ['inside a line', 50, null],
    ['in the middle of a pause', 32.5, { index: 1, edge: 'start' }],
    ['just before a line starts', 34.5, { index: 1, edge: 'start' }],
    ['just before a line ends', 29, { index: 0, edge: 'end' }],
  ] as const)('lifted where it began, seeks there: %s', (_, x, edge) => {
    const press = pressAt(segments, view, width, x);
    expect(press.edge).toEqual(edge);
    expect(seekOnRelease(press, view, width, x)).toBeCloseTo(x / 10);
    // A hand that shakes by a pixel or two still clicks, where the pointer is lifted.
    const shaken = moveTo(press, x + CLICK_SLOP_PX);
    expect(shaken).toBe(press);
    expect(seekOnRelease(shaken, view, width, x + CLICK_SLOP_PX)).toBeCloseTo((x + CLICK_SLOP_PX) / 10);
  });

  it('takes an edge only within its reach, and never past the view', () => {
    expect(edgeAtX(segments, view, width, 35 + EDGE_REACH_PX - 0.1)).toEqual({ index: 1, edge: 'start' });
    expect(edgeAtX(segments, view, width, 35 + EDGE_REACH_PX + 0.1)).toBeNull();
    expect(edgeAtX(segments, { start: 4, span: 60 }, width, 0)).toBeNull();
  });

  it('becomes a drag, which does not seek, once it moves past the slop, even if it comes back', () => {
    for (const x of [34.5, 50]) {
      const dragged = moveTo(moveTo(pressAt(segments, view, width, x), x - CLICK_SLOP_PX - 1), x);
      expect(dragged.dragging).toBe(true);
      expect(seekOnRelease(dragged, view, width, x)).toBeNull();
    }
  });
});
