import { describe, expect, it } from 'vitest';
import { MIN_SPAN, clampView, followPlayhead, panBy, rulerStep, timeAtX, wholeFile, xAtTime, zoomAnchor, zoomAround } from './timeline_view';

describe('the timeline view', () => {
  it('zooms around an anchor that keeps its place on screen, within the file and the limits', () => {
    const view = { start: 100, span: 60 };
    const zoomed = zoomAround(view, 0.5, 130, 3600);
    expect(zoomed).toEqual({ start: 115, span: 30 });
    expect(xAtTime(zoomed, 130, 1000)).toBeCloseTo(xAtTime(view, 130, 1000));
    expect(zoomAround(view, 1e-3, 130, 3600).span).toBe(MIN_SPAN);
    expect(zoomAround(view, 1e6, 130, 3600)).toEqual({ start: 0, span: 3600 });
    // Near the start, the view stops at 0 instead of showing negative time.
    expect(zoomAround({ start: 0, span: 10 }, 2, 1, 3600)).toEqual({ start: 0, span: 20 });
  });

  it('zooms by key around the playhead while it is in view, else around the middle', () => {
    expect(zoomAnchor({ start: 0, span: 10 }, 4)).toBe(4);
    expect(zoomAnchor({ start: 0, span: 10 }, 40)).toBe(5);
  });

  it('turns a page to follow the playhead only once it leaves the view', () => {
    const view = { start: 0, span: 20 };
    expect(followPlayhead(view, 19, 600)).toBe(view);
    expect(followPlayhead(view, 21, 600)).toEqual({ start: 19, span: 20 });
    expect(followPlayhead({ start: 100, span: 20 }, 5, 600)).toEqual({ start: 3, span: 20 });
    expect(followPlayhead(view, 599, 600)).toEqual({ start: 580, span: 20 });
  });

  it('pans within the file and maps pixels to times and back', () => {
    expect(panBy({ start: 10, span: 20 }, -50, 100)).toEqual({ start: 0, span: 20 });
    expect(panBy({ start: 10, span: 20 }, 500, 100)).toEqual({ start: 80, span: 20 });
    expect(timeAtX({ start: 10, span: 20 }, 250, 1000)).toBe(15);
    expect(clampView({ start: -3, span: 2 }, 13.6)).toEqual({ start: 0, span: MIN_SPAN });
    expect(wholeFile(2)).toEqual({ start: 0, span: MIN_SPAN });
  });

  it('spaces ruler labels at a round step at least the gap apart', () => {
    expect(rulerStep({ start: 0, span: 10 }, 1000, 70)).toBe(1);
    expect(rulerStep({ start: 0, span: 3600 }, 1000, 70)).toBe(300);
    expect(rulerStep({ start: 0, span: 72000 }, 1000, 70)).toBe(7200);
  });
});
