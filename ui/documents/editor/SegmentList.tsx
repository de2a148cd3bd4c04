import { useCallback, useEffect, useMemo, useReducer, useRef, useState, type ReactNode, type RefObject } from 'react';
import { languageStore } from '../../core/i18n';
import { useStore } from '../../core/use_store';
import { useTranslate } from '../../core/use_translate';
import type { Segment } from '../transcript';
import { needleOf, segmentMatches } from './editor_figures';
import { replacedRange } from './segment_diff';
import { useEditor } from './editor_context';
import type { EditorState } from './editor_store';
import { RowLayout, wrappedLines } from './row_layout';
import { SegmentRow, type SpeakerOption } from './SegmentRow';
import { useListView, viewportOf } from './use_list_view';

/** Rows drawn beyond each edge of the view, so that scrolling shows no gap before they are drawn. */
const OVERSCAN_PX = 900;
/** Figures of the row style, for estimating rows not drawn yet. */
const LINE_HEIGHT = 22;
/** The height of a row of one line until one has been measured. */
const ONE_LINE_ROW = 50;
const META_WIDTH = 190;
const TOOLS_WIDTH = 84;
const CHAR_WIDTH = 7.4;
/** Room left beside a row scrolled into view at an edge. */
const EDGE_MARGIN = 12;

export interface SegmentListProps {
  segments: readonly Segment[];
  speakerOptions: readonly SpeakerOption[];
}

/**
 * The segments of the transcript. Only the rows near the view are drawn, in the normal flow between
 * two spacers that stand for the rest, so that a keystroke costs the same in a short transcript as in
 * a long one. The row holding the focus stays drawn wherever the list is scrolled, so its caret and
 * typing survive.
 */
export function SegmentList({ segments, speakerOptions }: SegmentListProps) {
  const t = useTranslate();
  const { store } = useEditor();
  const showTimes = useStore(store, (state) => state.showTimes);
  const findText = useStore(store, (state) => state.findText);
  const caretRequest = useStore(store, (state) => state.caretRequest);
  const locale = useStore(languageStore, (state) => state.lang);
  const needle = useMemo(() => needleOf(findText, locale), [findText, locale]);

  const list = useRef<HTMLDivElement>(null);
  const { view, scroller } = useListView(list);
  const [focusedId, setFocusedId] = useState<string | null>(null);

  const rowHeights = useRowHeights();
  const charsPerLine = Math.round(Math.max(20, (view.width - META_WIDTH - TOOLS_WIDTH) / CHAR_WIDTH));
  const { layout, indexOf } = useLayout(segments, rowHeights, charsPerLine);
  const { observe } = rowHeights;

  const layoutRef = useRef({ layout, indexOf, scroller });
  layoutRef.current = { layout, indexOf, scroller };

  useFollowAudio(store, layoutRef, list);
  useRevealCaretRow(caretRequest?.id ?? null, layoutRef, list);

  const range = layout.rangeFor(view.from - OVERSCAN_PX, view.to + OVERSCAN_PX);
  const pinned = new Set<number>();
  for (const id of [focusedId, caretRequest?.id]) {
    const index = id ? indexOf(id) : undefined;
    if (index !== undefined && (index < range.start || index >= range.end)) pinned.add(index);
  }
  const drawn = [...pinned].filter((index) => index < range.start);
  for (let index = range.start; index < range.end; index++) drawn.push(index);
  drawn.push(...[...pinned].filter((index) => index >= range.end));

  const rows: ReactNode[] = drawn.map((index) => {
    const segment = segments[index];
    return (
      <SegmentRow
        key={segment.id}
        segment={segment}
        first={index === 0}
        last={index === segments.length - 1}
        match={segmentMatches(segment, needle)}
        showTimes={showTimes}
        speakerOptions={speakerOptions}
        caret={caretRequest?.id === segment.id ? caretRequest.position : null}
        pinnedTop={pinned.has(index) ? layout.top(index) : null}
        observe={observe}
        t={t}
      />
    );
  });

  if (segments.length === 0) return <p className="editor-empty">{t('editor.empty')}</p>;

  return (
    <div
      ref={list}
      className="segment-list"
      onFocus={(event) => {
        setFocusedId(rowIdOf(event.target));
        if (event.target.tagName === 'TEXTAREA') stopGliding(scroller);
      }}
      onBlur={(event) => {
        if (!event.currentTarget.contains(event.relatedTarget as Node | null)) setFocusedId(null);
      }}
    >
      <div className="segment-spacer" style={{ blockSize: layout.top(range.start) }} />
      {rows}
      <div className="segment-spacer" style={{ blockSize: layout.total - layout.top(range.end) }} />
    </div>
  );
}

function rowIdOf(element: EventTarget | null): string | null {
  return (element as HTMLElement | null)?.closest<HTMLElement>('.segment-row')?.dataset.id ?? null;
}

interface RowHeights {
  /** Measured heights by segment id. */
  heights: Map<string, number>;
  /** Ids whose height changed since the layout last looked. */
  changed: Set<string>;
  /** Bumped whenever a drawn row reports a new height. */
  measured: number;
  /** The height of a one-line row: the smallest row measured, a guess until then. */
  oneLine: number;
  observe(element: HTMLElement | null): (() => void) | undefined;
}

/**
 * Heights of the drawn rows, by segment id, so that a split or a merge keeps the heights of the
 * other rows. Rows report every change of their size themselves (wrapping after a resize, a line
 * typed, the time buttons toggled).
 */
function useRowHeights(): RowHeights {
  const heights = useRef(new Map<string, number>()).current;
  const changed = useRef(new Set<string>()).current;
  const [measured, bump] = useReducer((count: number) => count + 1, 0);
  const oneLine = useRef(ONE_LINE_ROW);

  const observer = useMemo(
    () =>
      new ResizeObserver((entries) => {
        for (const entry of entries) {
          const element = entry.target as HTMLElement;
          const id = element.dataset.id;
          const height = entry.borderBoxSize?.[0]?.blockSize ?? element.offsetHeight;
          if (!id || height === 0 || heights.get(id) === height) continue;
          heights.set(id, height);
          changed.add(id);
          if (oneLine.current === ONE_LINE_ROW || height < oneLine.current) oneLine.current = height;
        }
        if (changed.size > 0) bump();
      }),
    [heights, changed],
  );
  useEffect(() => () => observer.disconnect(), [observer]);

  const observe = useCallback(
    (element: HTMLElement | null) => {
      if (!element) return undefined;
      observer.observe(element);
      return () => observer.unobserve(element);
    },
    [observer],
  );
  return { heights, changed, measured, oneLine: oneLine.current, observe };
}

interface Layout {
  segments: readonly Segment[];
  rows: Float64Array;
  layout: RowLayout;
  oneLine: number;
  charsPerLine: number;
  /** The index of the row with that id, if it is in the list. */
  indexOf(id: string): number | undefined;
}

/** Finds rows by id, trying first where the row was found last time: rows rarely move far. */
function rowFinder(segments: readonly Segment[]): (id: string) => number | undefined {
  const lastSeen = new Map<string, number>();
  return (id) => {
    const guess = lastSeen.get(id);
    if (guess !== undefined && segments[guess]?.id === id) return guess;
    const index = segments.findIndex((segment) => segment.id === id);
    if (index < 0) return undefined;
    lastSeen.set(id, index);
    return index;
  };
}

/**
 * Where every row sits. Only the rows an edit replaced (one while typing, two after a split) and
 * the rows that reported a new height are looked at again; the others keep their heights.
 */
function useLayout(segments: readonly Segment[], rowHeights: RowHeights, charsPerLine: number): Layout {
  const kept = useRef<Layout | null>(null);
  const { heights, changed, measured, oneLine } = rowHeights;
  return useMemo(() => {
    const heightOf = (segment: Segment) => heights.get(segment.id) ?? oneLine + (wrappedLines(segment.text, charsPerLine) - 1) * LINE_HEIGHT;
    const old = kept.current;
    const indexOf = old && segments === old.segments ? old.indexOf : rowFinder(segments);
    let rows: Float64Array;
    if (old && old.oneLine === oneLine && old.charsPerLine === charsPerLine) {
      const { start, removed, added } = replacedRange(old.segments, segments);
      rows = old.rows;
      if (removed !== added) {
        rows = new Float64Array(segments.length);
        rows.set(old.rows.subarray(0, start));
        rows.set(old.rows.subarray(start + removed), start + added);
      }
      const update = (index: number) => {
        const height = heightOf(segments[index]);
        if (height === rows[index]) return;
        if (rows === old.rows) rows = rows.slice();
        rows[index] = height;
      };
      for (let index = start; index < start + added; index++) update(index);
      for (const id of changed) {
        const index = indexOf(id);
        if (index !== undefined) update(index);
      }
      if (rows === old.rows && segments === old.segments) {
        changed.clear();
        return old;
      }
    } else {
      rows = new Float64Array(segments.length);
      segments.forEach((segment, index) => {
        rows[index] = heightOf(segment);
      });
    }
    changed.clear();
    const next: Layout = {
      segments,
      rows,
      layout: old && rows === old.rows ? old.layout : new RowLayout(rows),
      oneLine,
      charsPerLine,
      indexOf,
    };
    kept.current = next;
    return next;
    // `measured` changes whenever a drawn row reports a new height.
  }, [segments, heights, changed, measured, oneLine, charsPerLine]);
}

interface LayoutHolder {
  current: { layout: RowLayout; indexOf: (id: string) => number | undefined; scroller: HTMLElement | null };
}

/** Scrolls by the distance that brings the row to the middle of what the list shows below the player. */
function scrollRowToMiddle(holder: LayoutHolder, list: HTMLElement, id: string, behavior: ScrollBehavior): void {
  const { layout, indexOf, scroller } = holder.current;
  const index = indexOf(id);
  if (index === undefined) return;
  const viewport = viewportOf(scroller);
  const top = visibleTop(list, viewport.top);
  const rowMiddle = list.getBoundingClientRect().top + layout.top(index) + layout.height(index) / 2;
  const distance = rowMiddle - (top + viewport.bottom) / 2;
  if (Math.abs(distance) < 1) return;
  // Gliding over more than a screen shows nothing useful and cannot keep up with fast speech.
  const far = Math.abs(distance) > viewport.bottom - top;
  (scroller ?? window).scrollBy({ top: distance, behavior: far ? 'auto' : behavior });
}

/** The top of what the list shows: below the player card, which stays at the top of the view. */
function visibleTop(list: HTMLElement, viewportTop: number): number {
  const player = list.parentElement?.querySelector('.player-card');
  return player ? Math.max(viewportTop, player.getBoundingClientRect().bottom) : viewportTop;
}

/** Ends a smooth scroll under way: the user has started to type and the text must stay put. */
function stopGliding(scroller: HTMLElement | null): void {
  const target = scroller ?? document.scrollingElement;
  if (target) target.scrollTo({ top: target.scrollTop });
}

function typingInText(): boolean {
  return document.activeElement?.tagName === 'TEXTAREA';
}

/**
 * Keeps the segment being heard in view while playing, unless the user is typing: scrolling under
 * the caret would make the text jump away.
 */
function useFollowAudio(store: ReturnType<typeof useEditor>['store'], holder: LayoutHolder, list: RefObject<HTMLDivElement | null>) {
  useEffect(
    () =>
      store.subscribe((state: EditorState, old: EditorState) => {
        const moved = state.activeId !== old.activeId || (state.follow && !old.follow) || (state.playing && !old.playing);
        if (!moved || !state.follow || !state.playing || !state.activeId || !list.current || typingInText()) return;
        scrollRowToMiddle(holder, list.current, state.activeId, 'smooth');
      }),
    [store, holder, list],
  );
}

/**
 * Brings a row that is to take the caret into view: by the least scroll when it is just outside
 * (a split at the bottom edge), to the middle when it is far away (an undo elsewhere).
 */
function useRevealCaretRow(id: string | null, holder: LayoutHolder, list: RefObject<HTMLDivElement | null>) {
  useEffect(() => {
    const element = list.current;
    if (!id || !element) return;
    const { layout, indexOf, scroller } = holder.current;
    const index = indexOf(id);
    if (index === undefined) return;
    const viewport = viewportOf(scroller);
    const top = visibleTop(element, viewport.top);
    const rowTop = element.getBoundingClientRect().top + layout.top(index);
    const rowBottom = rowTop + layout.height(index);
    const room = viewport.bottom - top;
    if (rowTop >= top && rowBottom <= viewport.bottom) return;
    if (rowBottom < top - room || rowTop > viewport.bottom + room) {
      scrollRowToMiddle(holder, element, id, 'auto');
    } else {
      const distance = rowTop < top ? rowTop - top - EDGE_MARGIN : rowBottom - viewport.bottom + EDGE_MARGIN;
      (scroller ?? window).scrollBy({ top: distance });
    }
  }, [id, holder, list]);
}
