/**
 * The timeline's behaviour outside React: it follows the job's segments, the segment being heard and
 * the playhead, fetches peaks for what it shows, paints its canvases in animation frames, and turns
 * pointer, wheel and key input into seeks, zooms, pans and retiming edits. Typing in a row does not
 * reach it: the base is painted again only when the transcript the job holds changes (after typing
 * pauses), and only on the next frame.
 */
import { languageStore, translate } from '../../../core/i18n';
import { shortClock } from '../../export/clock';
import { findJob, type DocumentJobs } from '../../document_jobs';
import { speakerName } from '../../names';
import type { Segment, Transcript } from '../../transcript';
import { retimeSegment } from '../edit_actions';
import type { EditorStore } from '../editor_store';
import type { PlayerControl } from '../player_control';
import { edgeAtX, moveTo, pressAt, seekOnRelease, type Gesture } from './pointer_gesture';
import { dragEdge } from './segment_timing';
import { drawBase, readPalette, type TimelinePalette } from './timeline_drawing';
import {
  ZOOM_STEP,
  clampView,
  followPlayhead,
  isVisible,
  panBy,
  timeAtX,
  wholeFile,
  xAtTime,
  zoomAnchor,
  zoomAround,
  type TimelineView,
} from './timeline_view';
import { columnCount, quietTimeNear, type PeakWindow } from './waveform_peaks';
import { MAX_COLUMNS, type WaveformSource } from './waveform_source';

export type WaveStatus = 'loading' | 'ready' | 'none';

export interface TimelineParts {
  jobId: string;
  jobs: DocumentJobs;
  store: EditorStore;
  player: PlayerControl;
  source: WaveformSource | null;
  track: HTMLElement;
  base: HTMLCanvasElement;
  /** Takes the pointer over the canvas; its first child is the playhead. */
  overlay: HTMLElement;
  onStatus(status: WaveStatus): void;
}

interface Drag {
  gesture: Gesture;
  /** The segment whose edge the press took, by id, since the list may change during the drag. */
  id: string | null;
  /** The view at the press, which panning moves from. */
  view: TimelineView;
  preview: { id: string; start: number; end: number } | null;
}

/** Pixels within which a dragged edge snaps to quiet. */
const SNAP_REACH_PX = 8;
/** After the user moves the view, following playback waits this long before turning the page. */
const FOLLOW_PAUSE_MS = 2500;
/** Columns of the peaks for the whole file, asked once. */
const OVERVIEW_COLUMNS = 4096;
/** Detail is asked for the view and a view's width on either side, so that panning finds it ready. */
const DETAIL_MARGIN = 1;
const DETAIL_DELAY_MS = 60;
/** A long file opens on this many seconds rather than on a view where every segment is a sliver. */
const OPENING_SPAN = 60;

export class TimelineController {
  private view: TimelineView = { start: 0, span: OPENING_SPAN };
  private duration = 0;
  private playable = false;
  private transcript: Transcript | undefined;
  private activeId: string | null = null;
  private playhead = 0;
  private palette: TimelinePalette;
  private width = 0;
  private height = 0;
  private overview: PeakWindow | null = null;
  private detail: PeakWindow | null = null;
  private detailAsked = 0;
  private detailTimer: ReturnType<typeof setTimeout> | undefined;
  private drag: Drag | null = null;
  private baseDirty = true;
  private frame = 0;
  private userMovedAt = -Infinity;
  private shownSecond = -1;
  private readonly cleanups: (() => void)[] = [];
  private disposed = false;
  /** The playhead's place when the overlay was last painted. */
  private overlayDrawn = '';

  constructor(private readonly parts: TimelineParts) {
    this.palette = readPalette(parts.track);
    this.transcript = findJob(parts.jobs.getState(), parts.jobId)?.transcript;
    this.activeId = parts.store.getState().activeId;
    this.playhead = parts.player.currentTime();
    this.announce();
    this.listen();
  }

  dispose(): void {
    for (const cleanup of this.cleanups) cleanup();
    cancelAnimationFrame(this.frame);
    clearTimeout(this.detailTimer);
    this.disposed = true;
  }

  /** The length of the audio (the transcript's duration) and whether it can be played. */
  setMedia(duration: number, playable: boolean): void {
    const first = this.duration === 0 && duration > 0;
    this.duration = duration;
    this.playable = playable;
    if (first) {
      this.view = duration <= OPENING_SPAN ? wholeFile(duration) : clampView({ start: this.playhead, span: OPENING_SPAN }, duration);
      this.showView();
      // The view in sight first: for a long file the whole file's peaks take longer to read.
      const opening = this.view.span < wholeFile(duration).span && this.width > 0 ? this.askDetail() : Promise.resolve();
      void opening.then(() => this.fetchOverview());
    }
    this.setView(clampView(this.view, duration));
    this.invalidate();
  }

  zoom(factor: number, anchor = zoomAnchor(this.view, this.playhead)): void {
    this.userMovedAt = performance.now();
    this.setView(zoomAround(this.view, factor, anchor, this.duration));
  }

  zoomIn(): void {
    this.zoom(1 / ZOOM_STEP);
  }

  zoomOut(): void {
    this.zoom(ZOOM_STEP);
  }

  private listen(): void {
    const { jobs, jobId, store, player, track, overlay } = this.parts;
    this.cleanups.push(
      jobs.subscribe((state) => {
        const transcript = findJob(state, jobId)?.transcript;
        if (transcript !== this.transcript) {
          this.transcript = transcript;
          this.invalidate();
        }
      }),
      store.subscribe((state, previous) => {
        if (state.activeId !== previous.activeId) {
          this.activeId = state.activeId;
          this.invalidate();
        }
        if (state.playing !== previous.playing) this.requestFrame();
      }),
      player.watchTime((time) => this.movePlayhead(time, !store.getState().playing)),
      // The word for a speaker in the labels follows the UI language.
      languageStore.subscribe(() => this.invalidate()),
    );
    const resize = new ResizeObserver(() => this.measure());
    resize.observe(track);
    this.cleanups.push(() => resize.disconnect());
    // The palette follows the theme, chosen in the settings or by the system.
    const theme = new MutationObserver(() => this.repaint());
    theme.observe(document.documentElement, { attributes: true, attributeFilter: ['data-theme'] });
    const scheme = matchMedia('(prefers-color-scheme: dark)');
    const onScheme = () => this.repaint();
    scheme.addEventListener('change', onScheme);
    this.cleanups.push(() => theme.disconnect(), () => scheme.removeEventListener('change', onScheme));

    const on = <K extends keyof HTMLElementEventMap>(name: K, handler: (event: HTMLElementEventMap[K]) => void, options?: AddEventListenerOptions) => {
      overlay.addEventListener(name, handler as EventListener, options);
      this.cleanups.push(() => overlay.removeEventListener(name, handler as EventListener, options));
    };
    on('pointerdown', (event) => this.pointerDown(event));
    on('pointermove', (event) => this.pointerMove(event));
    on('pointerup', (event) => this.pointerUp(event));
    on('pointercancel', () => this.cancelDrag());
    on('wheel', (event) => this.wheel(event), { passive: false });
    const onKey = (event: KeyboardEvent) => this.key(event);
    track.addEventListener('keydown', onKey);
    this.cleanups.push(() => track.removeEventListener('keydown', onKey));
    this.measure();
  }

  private repaint(): void {
    this.palette = readPalette(this.parts.track);
    this.invalidate();
  }

  private measure(): void {
    const { track, base } = this.parts;
    const width = track.clientWidth;
    const height = track.clientHeight;
    if (width === this.width && height === this.height) return;
    this.width = width;
    this.height = height;
    const scale = devicePixelRatio || 1;
    base.width = Math.max(1, Math.round(width * scale));
    base.height = Math.max(1, Math.round(height * scale));
    this.askDetailSoon();
    this.invalidate();
  }

  private segments(): readonly Segment[] {
    return this.transcript?.segments ?? [];
  }

  private setView(view: TimelineView): void {
    if (view.start === this.view.start && view.span === this.view.span) return;
    this.view = view;
    this.showView();
    this.askDetailSoon();
    this.invalidate();
  }

  /** The seconds shown, on the element: for tests and tools that read the page. */
  private showView(): void {
    this.parts.track.dataset.view = `${this.view.start.toFixed(3)} ${this.view.span.toFixed(3)}`;
  }

  private invalidate(): void {
    this.baseDirty = true;
    this.requestFrame();
  }

  private requestFrame(): void {
    if (this.frame === 0) this.frame = requestAnimationFrame(() => this.paint());
  }

  /** Moves playback there; the playhead moves at once rather than when the element reports the seek done. */
  private seek(time: number): void {
    if (!this.playable) return;
    const target = Math.min(this.duration, Math.max(0, time));
    this.parts.player.seek(target);
    this.movePlayhead(target, true);
  }

  private movePlayhead(time: number, jumped: boolean): void {
    const before = this.playhead;
    this.playhead = time;
    // A seek to a time out of sight brings the view there, whether or not the audio plays.
    if (jumped || Math.abs(time - before) > 1) {
      if (!isVisible(this.view, time)) this.setView(followPlayhead(this.view, time, this.duration));
    }
    this.announce();
    this.requestFrame();
  }

  /** The slider's value for assistive technology, changed once a second at most. */
  private announce(): void {
    const second = Math.floor(this.playhead);
    if (second === this.shownSecond) return;
    this.shownSecond = second;
    this.parts.track.setAttribute('aria-valuenow', String(second));
    this.parts.track.setAttribute('aria-valuetext', shortClock(this.playhead));
  }

  private paint(): void {
    this.frame = 0;
    const { store, player } = this.parts;
    const playing = store.getState().playing;
    if (playing) {
      this.playhead = player.currentTime();
      this.announce();
      const following = store.getState().follow && performance.now() - this.userMovedAt > FOLLOW_PAUSE_MS && !this.drag;
      if (following) this.setView(followPlayhead(this.view, this.playhead, this.duration));
    }
    if (this.width > 0) {
      const moved = this.overlayDrawn !== this.overlayKey();
      if (this.baseDirty) this.paintBase();
      // While playing, the playhead moves only when it has moved by a pixel.
      if (moved) this.paintOverlay();
    }
    if (playing) this.requestFrame();
  }

  /** Where the playhead stands, in device pixels, in the view as it is. */
  private overlayKey(): string {
    const x = Math.round(xAtTime(this.view, this.playhead, this.width) * (devicePixelRatio || 1));
    return `${x} ${this.view.start} ${this.view.span} ${this.width}`;
  }

  private context(canvas: HTMLCanvasElement): CanvasRenderingContext2D | null {
    const context = canvas.getContext('2d');
    if (context) context.setTransform(canvas.width / this.width, 0, 0, canvas.height / this.height, 0, 0);
    return context;
  }

  private paintBase(): void {
    this.baseDirty = false;
    const context = this.context(this.parts.base);
    if (!context) return;
    const transcript = this.transcript;
    const word = translate('editor.speaker');
    drawBase(context, {
      view: this.view,
      width: this.width,
      height: this.height,
      duration: this.duration,
      segments: this.segments(),
      activeId: this.activeId,
      preview: this.drag?.preview ?? null,
      peaks: this.peaksFor(this.view),
      labelOf: (segment) => {
        const text = segment.text.trim();
        if (!segment.speaker || !transcript) return text;
        return `${speakerName(transcript, segment.speaker, word)} · ${text}`;
      },
      palette: this.palette,
    });
  }

  /** Moves the playhead element; a transform only, which the compositor applies without painting. */
  private paintOverlay(): void {
    this.overlayDrawn = this.overlayKey();
    const playhead = this.parts.overlay.firstElementChild as HTMLElement | null;
    if (!playhead) return;
    const x = xAtTime(this.view, this.playhead, this.width);
    playhead.style.visibility = x < -2 || x > this.width + 2 ? 'hidden' : 'visible';
    playhead.style.transform = `translateX(${x.toFixed(1)}px)`;
  }


  /** Peaks that cover the view, the finer first; null while none do. */
  private peaksFor(view: TimelineView): PeakWindow | null {
    const end = view.start + view.span;
    for (const window of [this.detail, this.overview]) {
      if (!window || window.start > view.start || window.end < Math.min(end, this.duration)) continue;
      return window;
    }
    return null;
  }

  private fetchOverview(): void {
    const source = this.parts.source;
    if (!source) {
      this.parts.onStatus('none');
      return;
    }
    if (!this.detail) this.parts.onStatus('loading');
    source.peaks(0, wholeFile(this.duration).span, OVERVIEW_COLUMNS).then(
      (window) => {
        if (this.disposed) return;
        this.overview = window;
        this.parts.onStatus('ready');
        this.invalidate();
      },
      (error: unknown) => {
        console.warn('waveform', error);
        if (!this.disposed && !this.detail) this.parts.onStatus('none');
      },
    );
  }

  /** Whether the detail at hand draws the view at least one column a pixel. */
  private detailFits(): boolean {
    const window = this.peaksFor(this.view);
    if (!window) return false;
    const perSecond = columnCount(window) / (window.end - window.start);
    return perSecond * this.view.span >= this.width * 0.9;
  }

  private askDetailSoon(): void {
    clearTimeout(this.detailTimer);
    if (!this.parts.source || this.width === 0 || this.duration === 0 || this.detailFits()) return;
    this.detailTimer = setTimeout(() => void this.askDetail(), DETAIL_DELAY_MS);
  }

  private askDetail(): Promise<void> {
    const source = this.parts.source;
    if (!source) return Promise.resolve();
    const { start, span } = this.view;
    const from = Math.max(0, start - span * DETAIL_MARGIN);
    const to = Math.min(wholeFile(this.duration).span, start + span * (1 + DETAIL_MARGIN));
    const columns = Math.min(MAX_COLUMNS, Math.ceil(((to - from) / span) * this.width * (devicePixelRatio || 1)));
    const asked = ++this.detailAsked;
    return source.peaks(from, to, columns).then(
      (window) => {
        if (asked !== this.detailAsked || this.disposed) return;
        this.detail = window;
        this.parts.onStatus('ready');
        this.invalidate();
      },
      (error: unknown) => console.warn('waveform detail', error),
    );
  }

  private xOf(event: PointerEvent | WheelEvent): number {
    return event.clientX - this.parts.overlay.getBoundingClientRect().left;
  }

  private pointerDown(event: PointerEvent): void {
    if (event.button !== 0) return;
    this.parts.track.focus({ preventScroll: true });
    this.parts.overlay.setPointerCapture(event.pointerId);
    const segments = this.segments();
    const gesture = pressAt(segments, this.view, this.width, this.xOf(event));
    this.drag = { gesture, id: gesture.edge && segments[gesture.edge.index].id, view: this.view, preview: null };
    event.preventDefault();
  }

  private pointerMove(event: PointerEvent): void {
    const x = this.xOf(event);
    const drag = this.drag;
    if (!drag) {
      this.parts.overlay.style.cursor = edgeAtX(this.segments(), this.view, this.width, x) ? 'ew-resize' : 'pointer';
      return;
    }
    drag.gesture = moveTo(drag.gesture, x);
    const { dragging, edge } = drag.gesture;
    if (!dragging) return;
    if (!edge) {
      this.userMovedAt = performance.now();
      this.setView(panBy(drag.view, ((drag.gesture.x - x) / this.width) * drag.view.span, this.duration));
      return;
    }
    const segments = this.segments();
    const index = segments.findIndex((segment) => segment.id === drag.id);
    if (index < 0) return this.cancelDrag();
    const time = timeAtX(this.view, x, this.width);
    const peaks = this.peaksFor(this.view);
    // Alt drags freely; otherwise a quiet moment close by takes the edge.
    const quiet = peaks && !event.altKey ? quietTimeNear(peaks, time, (SNAP_REACH_PX / this.width) * this.view.span) : null;
    drag.preview = { id: segments[index].id, ...dragEdge(segments, index, edge.edge, time, this.duration, quiet) };
    this.invalidate();
  }

  private pointerUp(event: PointerEvent): void {
    const drag = this.drag;
    this.drag = null;
    if (!drag) return;
    const time = seekOnRelease(drag.gesture, this.view, this.width, this.xOf(event));
    if (time !== null) {
      this.seek(time);
    } else if (drag.preview) {
      retimeSegment(this.parts.jobId, drag.preview.id, drag.preview.start, drag.preview.end);
      this.invalidate();
    }
  }

  private cancelDrag(): void {
    if (this.drag?.preview) this.invalidate();
    this.drag = null;
  }

  private wheel(event: WheelEvent): void {
    event.preventDefault();
    const pixels = event.deltaMode === WheelEvent.DOM_DELTA_LINE ? 16 : 1;
    if (Math.abs(event.deltaX) > Math.abs(event.deltaY) && !event.ctrlKey) {
      this.userMovedAt = performance.now();
      this.setView(panBy(this.view, ((event.deltaX * pixels) / this.width) * this.view.span, this.duration));
      return;
    }
    // A pinch arrives as a wheel with Ctrl held and small steps.
    const rate = event.ctrlKey ? 0.01 : 0.002;
    this.zoom(Math.exp(event.deltaY * pixels * rate), timeAtX(this.view, this.xOf(event), this.width));
  }

  private key(event: KeyboardEvent): void {
    if (event.ctrlKey || event.metaKey || event.altKey) return;
    const step = this.view.span / 20;
    switch (event.key) {
      case '+':
      case '=':
        this.zoomIn();
        break;
      case '-':
      case '−':
      case '_':
        this.zoomOut();
        break;
      case 'ArrowLeft':
        this.seek(this.playhead - step);
        break;
      case 'ArrowRight':
        this.seek(this.playhead + step);
        break;
      case 'PageUp':
        this.seek(this.playhead - this.view.span);
        break;
      case 'PageDown':
        this.seek(this.playhead + this.view.span);
        break;
      case 'Home':
        this.seek(0);
        break;
      case 'End':
        this.seek(this.duration);
        break;
      case ' ':
        // A slider keeps the space bar to itself; on the timeline it plays and pauses, as in players.
        this.parts.player.toggle();
        break;
      case 'Escape':
        if (!this.drag) return;
        this.cancelDrag();
        break;
      default:
        return;
    }
    event.preventDefault();
  }
}

