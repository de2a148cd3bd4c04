/**
 * What a press on the timeline turns into. A press within reach of a segment's edge takes that edge,
 * anywhere else it takes the view; either becomes a drag only once the pointer has moved a few
 * pixels. Lifted before that it is a click, and a click seeks wherever it lands: the reach of an
 * edge covers most of a short pause between two lines, which is where people click to hear a line
 * from its start. Pure.
 */
import type { Segment } from '../../transcript';
import { edgeNear, type Edge } from './segment_timing';
import { timeAtX, type TimelineView } from './timeline_view';

/** Pixels within which a press takes a segment's edge. */
export const EDGE_REACH_PX = 6;
/** Pixels a press may move and still count as a click. */
export const CLICK_SLOP_PX = 3;

export interface Gesture {
  /** Where the press began, in pixels from the track's left edge. */
  x: number;
  /** The edge the press took, if any; a drag retimes it, else a drag pans the view. */
  edge: { index: number; edge: Edge } | null;
  /** Whether the pointer has moved past the slop since the press. */
  dragging: boolean;
}

/** The segment edge in view that a press at `x` takes, if any. */
export function edgeAtX(segments: readonly Segment[], view: TimelineView, width: number, x: number): Gesture['edge'] {
  const reach = (EDGE_REACH_PX / width) * view.span;
  return edgeNear(segments, timeAtX(view, x, width), reach, view.start, view.start + view.span);
}

export function pressAt(segments: readonly Segment[], view: TimelineView, width: number, x: number): Gesture {
  return { x, edge: edgeAtX(segments, view, width, x), dragging: false };
}

/** The gesture with the pointer at `x`: a drag from the first move past the slop on (the same object until then). */
export function moveTo(gesture: Gesture, x: number): Gesture {
  return gesture.dragging || Math.abs(x - gesture.x) <= CLICK_SLOP_PX ? gesture : { ...gesture, dragging: true };
}

/** The time that lifting the pointer at `x` seeks to: none after a drag, else the time under the pointer. */
export function seekOnRelease(gesture: Gesture, view: TimelineView, width: number, x: number): number | null {
  return gesture.dragging ? null : timeAtX(view, x, width);
}
