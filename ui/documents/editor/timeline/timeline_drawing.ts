/**
 * Paints the timeline's canvas: the time ruler, the segment regions and the waveform, drawn again
 * only when the view, the segments or the peaks change. (The playhead is an element moved over it,
 * so that playback does not raster the canvas every frame.) Colours come from the theme's custom
 * properties.
 */
import { shortClock } from '../../export/clock';
import type { Segment } from '../../transcript';
import { speakerColour } from '../editor_figures';
import { rulerStep, xAtTime, type TimelineView } from './timeline_view';
import { peakBetween, type PeakWindow } from './waveform_peaks';

export const RULER_HEIGHT = 18;
const LABEL_GAP = 72;

export interface TimelinePalette {
  background: string;
  wave: string;
  ruler: string;
  tick: string;
  region: string;
  text: string;
  active: string;
}

const PALETTE_PROPERTIES: Record<keyof TimelinePalette, string> = {
  background: '--timeline-bg',
  wave: '--timeline-wave',
  ruler: '--timeline-ruler',
  tick: '--timeline-tick',
  region: '--timeline-region',
  text: '--timeline-text',
  active: '--timeline-active',
};

/** The palette as the element's style sheet gives it for the current theme. */
export function readPalette(element: Element): TimelinePalette {
  const style = getComputedStyle(element);
  const entries = Object.entries(PALETTE_PROPERTIES).map(([name, property]) => [name, style.getPropertyValue(property).trim() || '#888']);
  return Object.fromEntries(entries) as unknown as TimelinePalette;
}

export interface BaseScene {
  view: TimelineView;
  /** CSS pixels. */
  width: number;
  height: number;
  /** Seconds of audio; nothing is drawn past it. */
  duration: number;
  segments: readonly Segment[];
  activeId: string | null;
  /** The segment being retimed, with its times as dragged so far. */
  preview: { id: string; start: number; end: number } | null;
  peaks: PeakWindow | null;
  labelOf(segment: Segment): string;
  palette: TimelinePalette;
}

export function drawBase(context: CanvasRenderingContext2D, scene: BaseScene): void {
  const { width, height, palette } = scene;
  context.fillStyle = palette.background;
  context.fillRect(0, 0, width, height);
  drawRegions(context, scene);
  if (scene.peaks) drawWave(context, scene, scene.peaks);
  drawRuler(context, scene);
}

function drawRegions(context: CanvasRenderingContext2D, scene: BaseScene): void {
  const { view, width, height, palette } = scene;
  const end = view.start + view.span;
  context.font = '11px system-ui, sans-serif';
  context.textBaseline = 'top';
  for (const original of scene.segments) {
    const segment = scene.preview?.id === original.id ? { ...original, ...scene.preview } : original;
    if (segment.end < view.start || segment.start > end) continue;
    const left = xAtTime(view, segment.start, width);
    const right = xAtTime(view, segment.end, width);
    const active = segment.id === scene.activeId;
    const colour = segment.speaker ? speakerColour(segment.speaker) : palette.region;
    context.globalAlpha = active ? 0.32 : 0.16;
    context.fillStyle = colour;
    context.fillRect(left, RULER_HEIGHT, right - left, height - RULER_HEIGHT);
    context.globalAlpha = 0.85;
    context.fillRect(left, RULER_HEIGHT, 1.5, height - RULER_HEIGHT);
    context.fillRect(right - 1.5, RULER_HEIGHT, 1.5, height - RULER_HEIGHT);
    context.globalAlpha = 1;
    if (active) {
      context.fillStyle = palette.active;
      context.fillRect(left, RULER_HEIGHT, right - left, 3);
    }
    drawLabel(context, scene.labelOf(original), Math.max(left, 0) + 4, Math.min(right, width) - 4, palette.text);
  }
  context.globalAlpha = 1;
}

function drawLabel(context: CanvasRenderingContext2D, label: string, from: number, to: number, colour: string): void {
  if (to - from < 24 || label === '') return;
  context.save();
  context.beginPath();
  context.rect(from, RULER_HEIGHT, to - from, 16);
  context.clip();
  context.fillStyle = colour;
  context.fillText(label, from, RULER_HEIGHT + 5);
  context.restore();
}

function drawWave(context: CanvasRenderingContext2D, scene: BaseScene, peaks: PeakWindow): void {
  const { view, width, height, duration, palette } = scene;
  const middle = (RULER_HEIGHT + height) / 2;
  const half = (height - RULER_HEIGHT) / 2 - 4;
  const perPixel = view.span / width;
  const last = Math.min(width, Math.ceil(xAtTime(view, duration, width)));
  context.fillStyle = palette.wave;
  context.beginPath();
  for (let x = Math.max(0, Math.floor(xAtTime(view, 0, width))); x < last; x++) {
    const from = view.start + x * perPixel;
    const peak = peakBetween(peaks, from, from + perPixel);
    if (!peak) continue;
    const top = middle - (peak[1] / 32768) * half;
    const bottom = middle - (peak[0] / 32768) * half;
    context.rect(x, top, 1, Math.max(1, bottom - top));
  }
  context.fill();
}

function drawRuler(context: CanvasRenderingContext2D, scene: BaseScene): void {
  const { view, width, palette } = scene;
  context.fillStyle = palette.background;
  context.fillRect(0, 0, width, RULER_HEIGHT);
  context.fillStyle = palette.tick;
  context.fillRect(0, RULER_HEIGHT - 1, width, 1);
  const step = rulerStep(view, width, LABEL_GAP);
  const minor = step / 2;
  context.font = '10px system-ui, sans-serif';
  context.textBaseline = 'top';
  for (let time = Math.floor(view.start / minor) * minor; time <= view.start + view.span; time += minor) {
    const x = Math.round(xAtTime(view, time, width)) + 0.5;
    const major = Math.abs(time / step - Math.round(time / step)) < 1e-6;
    context.fillStyle = palette.tick;
    context.fillRect(x, major ? 8 : 12, 1, major ? RULER_HEIGHT - 8 : RULER_HEIGHT - 12);
    if (major && time >= 0) {
      context.fillStyle = palette.ruler;
      context.fillText(shortClock(time), x + 3, 3);
    }
  }
}
