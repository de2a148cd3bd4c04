/**
 * What part of the audio the timeline shows, and how zooming, panning and following playback move
 * it. Time runs left to right in every writing direction, as in media players. Pure functions: each
 * returns a new view, or the same one when nothing changes.
 */

export interface TimelineView {
  /** Seconds at the left edge. */
  start: number;
  /** Seconds across the whole width. */
  span: number;
}

/** The closest zoom: about five seconds across. */
export const MIN_SPAN = 5;
/** Each + or − press zooms by this factor. */
export const ZOOM_STEP = 1.5;

/** The widest view: the whole file (at least the closest zoom). */
export function maxSpan(duration: number): number {
  return Math.max(MIN_SPAN, duration);
}

/** The view kept within the file and the zoom limits. */
export function clampView(view: TimelineView, duration: number): TimelineView {
  const span = Math.min(maxSpan(duration), Math.max(MIN_SPAN, view.span));
  const start = Math.min(Math.max(0, view.start), Math.max(0, duration - span));
  return start === view.start && span === view.span ? view : { start, span };
}

export function wholeFile(duration: number): TimelineView {
  return { start: 0, span: maxSpan(duration) };
}

export function timeAtX(view: TimelineView, x: number, width: number): number {
  return view.start + (x / width) * view.span;
}

export function xAtTime(view: TimelineView, time: number, width: number): number {
  return ((time - view.start) / view.span) * width;
}

export function isVisible(view: TimelineView, time: number): boolean {
  return time >= view.start && time <= view.start + view.span;
}

/** Zooms by `factor` (above 1 shows more time) keeping `anchor` at the same place on screen. */
export function zoomAround(view: TimelineView, factor: number, anchor: number, duration: number): TimelineView {
  const span = Math.min(maxSpan(duration), Math.max(MIN_SPAN, view.span * factor));
  const share = (anchor - view.start) / view.span;
  return clampView({ start: anchor - share * span, span }, duration);
}

/** Where zooming by key or button holds still: the playhead while it is in view, else the middle. */
export function zoomAnchor(view: TimelineView, playhead: number): number {
  return isVisible(view, playhead) ? playhead : view.start + view.span / 2;
}

export function panBy(view: TimelineView, seconds: number, duration: number): TimelineView {
  return clampView({ start: view.start + seconds, span: view.span }, duration);
}

/** How far into the view the playhead lands when the view turns a page while following. */
const FOLLOW_LEAD = 0.1;

/**
 * The view that keeps the playhead in sight: unchanged while it is in view, else a page turned so
 * that the playhead stands near the left edge (where playback heads right).
 */
export function followPlayhead(view: TimelineView, playhead: number, duration: number): TimelineView {
  if (isVisible(view, playhead)) return view;
  return clampView({ start: playhead - view.span * FOLLOW_LEAD, span: view.span }, duration);
}

const RULER_STEPS = [0.1, 0.2, 0.5, 1, 2, 5, 10, 15, 30, 60, 120, 300, 600, 900, 1800, 3600, 7200, 14400];

/** Seconds between ruler labels, so that labels stand at least `minGap` pixels apart. */
export function rulerStep(view: TimelineView, width: number, minGap: number): number {
  const wanted = (view.span / Math.max(1, width)) * minGap;
  return RULER_STEPS.find((step) => step >= wanted) ?? RULER_STEPS[RULER_STEPS.length - 1];
}
