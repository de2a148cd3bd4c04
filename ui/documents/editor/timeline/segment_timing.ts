/**
 * Retiming a segment by dragging one of its edges: where the edge may go (never over its
 * neighbours in the list, never closer than a minimum length to its other edge), and the snap to a
 * nearby quiet moment. Pure.
 */
import type { Segment } from '../../transcript';

export type Edge = 'start' | 'end';

/** The shortest a segment may become by dragging. */
export const MIN_SEGMENT_LENGTH = 0.1;

/** The range the edge may be dragged in. */
export function edgeLimits(segments: readonly Segment[], index: number, edge: Edge, duration: number): [number, number] {
  const segment = segments[index];
  if (edge === 'start') {
    const previousEnd = index > 0 ? segments[index - 1].end : 0;
    return [Math.max(0, Math.min(previousEnd, segment.start)), Math.max(segment.start, segment.end - MIN_SEGMENT_LENGTH)];
  }
  const nextStart = index + 1 < segments.length ? segments[index + 1].start : Math.max(duration, segment.end);
  return [Math.min(segment.end, segment.start + MIN_SEGMENT_LENGTH), Math.max(segment.end, nextStart)];
}

/**
 * The segment's times with the edge at `time` (moved to `snapped` instead when that quiet moment is
 * given and allowed), kept within its limits. Times are rounded to milliseconds, the precision the
 * exports write.
 */
export function dragEdge(
  segments: readonly Segment[],
  index: number,
  edge: Edge,
  time: number,
  duration: number,
  snapped: number | null = null,
): { start: number; end: number } {
  const [low, high] = edgeLimits(segments, index, edge, duration);
  const wanted = snapped !== null && snapped >= low && snapped <= high ? snapped : time;
  const at = Math.round(Math.min(high, Math.max(low, wanted)) * 1000) / 1000;
  const clamped = Math.min(high, Math.max(low, at));
  const segment = segments[index];
  return edge === 'start' ? { start: clamped, end: segment.end } : { start: segment.start, end: clamped };
}

/** The edge in view (from..to) within `reach` seconds of `time`, the nearest; on a shared edge, the later segment's start. */
export function edgeNear(
  segments: readonly Segment[],
  time: number,
  reach: number,
  from: number,
  to: number,
): { index: number; edge: Edge } | null {
  let best: { index: number; edge: Edge; distance: number } | null = null;
  for (let index = 0; index < segments.length; index++) {
    const segment = segments[index];
    if (segment.end < from || segment.start > to) continue;
    for (const edge of ['start', 'end'] as const) {
      if (segment[edge] < from || segment[edge] > to) continue;
      const distance = Math.abs(segment[edge] - time);
      if (distance <= reach && (best === null || distance < best.distance || (distance === best.distance && edge === 'start'))) {
        best = { index, edge, distance };
      }
    }
  }
  return best && { index: best.index, edge: best.edge };
}
