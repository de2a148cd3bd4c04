import { Combine, Trash2 } from 'lucide-react';
import { memo, useLayoutEffect, useRef, useState, type CSSProperties } from 'react';
import { settingsStore } from '../../core/settings';
import { useStore } from '../../core/use_store';
import { findJob } from '../document_jobs';
import type { CueProblem } from '../export/subtitle_check';
import { cueRulesOf } from '../export/subtitle_settings';
import { shortClock } from '../export/clock';
import type { Segment } from '../transcript';
import { chooseSpeaker, commitTyping, deleteSegment, mergeIntoPrevious, mergeWithNext, splitSegmentAt, typeTextSoon, typingHeldFor } from './edit_actions';
import { speakerTextColour } from './editor_figures';
import { useEditor, type EditorContextValue } from './editor_context';
import { requestCaret } from './editor_store';
import { focusedByUser } from './focus_intent';
import { textDirection } from './text_direction';
import { useTypingEvents } from './use_typing_events';

const MERGE_ICON = <Combine size={16} aria-hidden="true" />;
const DELETE_ICON = <Trash2 size={16} aria-hidden="true" />;

export interface SpeakerOption {
  label: string;
  name: string;
}

export interface SegmentRowProps {
  segment: Segment;
  first: boolean;
  last: boolean;
  match: boolean;
  showTimes: boolean;
  /** Empty when the transcript does not tell speakers apart: no speaker choice then. */
  speakerOptions: readonly SpeakerOption[];
  /** Where to put the caret once drawn, then forgotten. */
  caret: number | null;
  /** Set for a row kept drawn away from the view (it holds the focus): its place in the list. */
  pinnedTop: number | null;
  /** Reports the row's size changes; returns the clean-up for when the row leaves. */
  observe(element: HTMLElement | null): (() => void) | undefined;
  t(key: string, params?: Record<string, string | number>): string;
}

/**
 * One segment: its time and speaker, its text, and the tools to merge or delete it. Drawn again only
 * when its own segment or its flags change.
 */
export const SegmentRow = memo(function SegmentRow(props: SegmentRowProps) {
  const { segment, first, last, match, showTimes, speakerOptions, caret, pinnedTop, observe, t } = props;
  const editor = useEditor();
  const { jobId, store, player } = editor;
  // Each row asks whether it is the one being heard, so that a new one redraws two rows, not the list.
  const active = useStore(store, (state) => state.activeId === segment.id);
  const problem = useStore(store, (state) => state.checkProblems?.get(segment.id));
  const text = useRef<HTMLTextAreaElement>(null);
  const shownText = useRef(segment.text);
  // The text area is filled once; later changes are written into it below, never over typing.
  const firstText = useRef(segment.text).current;
  const [grown, setGrown] = useState<{ from: string; text: string } | null>(null);

  // The text area keeps what the user types; a change from elsewhere (undo, replace, a split) is
  // written into it, unless typing there is still on its way to the transcript.
  useLayoutEffect(() => {
    const area = text.current;
    if (!area || area.value === segment.text || typingHeldFor(segment.id)) return;
    area.value = segment.text;
    shownText.current = segment.text;
    showDirection(area, segment.text);
  }, [segment.text, segment.id]);

  useLayoutEffect(() => {
    const area = text.current;
    if (caret === null || !area) return;
    area.focus({ preventScroll: true });
    area.setSelectionRange(caret, caret);
    store.setState({ caretRequest: null });
  }, [caret, store]);

  useTypingEvents(text, {
    input(area) {
      const before = shownText.current;
      const value = area.value;
      shownText.current = value;
      typeTextSoon(jobId, segment.id, value, area.selectionStart, before);
      showDirection(area, value);
      // The row's height follows the text at once only when it needs a line more (measured inside the
      // text area alone, which is laid out on its own); otherwise when the transcript takes the text.
      if (area.scrollHeight > area.clientHeight) setGrown({ from: segment.text, text: value });
    },
    keydown(event, area) {
      if (event.isComposing || event.keyCode === 229) return;
      if (event.key === 'Enter' && !event.shiftKey) {
        event.preventDefault();
        requestCaret(store, splitSegmentAt(jobId, segment.id, area.selectionStart));
      } else if (event.key === 'Backspace' && !first && area.selectionStart === 0 && area.selectionEnd === 0) {
        event.preventDefault();
        requestCaret(store, mergeIntoPrevious(jobId, segment.id));
      } else if (event.key === 'Escape') {
        area.blur();
      } else if (isPlainArrow(event) && area.selectionStart === area.selectionEnd) {
        // From the very start or end of a text the arrow goes on into the row above or below.
        const up = event.key === 'ArrowUp';
        if (area.selectionStart !== (up ? 0 : area.value.length)) return;
        const target = neighbourOf(editor, segment.id, up ? -1 : 1);
        if (!target) return;
        event.preventDefault();
        requestCaret(store, { id: target.id, position: up ? target.text.length : 0 });
        player.seek(target.start);
      }
    },
  });

  const remove = (row: HTMLElement | null) => {
    const next = neighbourOf(editor, segment.id, 1) ?? neighbourOf(editor, segment.id, -1);
    const hadFocus = row?.contains(document.activeElement) ?? false;
    deleteSegment(jobId, segment.id);
    // The row and the focused button leave together: the focus goes on to the row that takes its place.
    if (hadFocus && next) requestCaret(store, { id: next.id, position: 0 });
  };

  const label = segment.speaker;
  const speakerName = speakerOptions.find((option) => option.label === label)?.name ?? '';
  const classes = ['segment-row', active ? 'segment-active' : '', match ? 'segment-match' : '', problem ? 'segment-flagged' : ''].join(' ').trim();
  const style: CSSProperties | undefined = pinnedTop === null ? undefined : { position: 'absolute', insetBlockStart: pinnedTop };
  const clock = shortClock(segment.start);

  return (
    <div ref={observe} className={classes} data-id={segment.id} style={style}>
      <div className="segment-meta">
        {showTimes && (
          <button
            type="button"
            className="segment-time"
            dir="ltr"
            title={`${clock} – ${shortClock(segment.end)} · ${t('editor.seconds', { n: (Math.max(0, segment.end - segment.start)).toFixed(1) })}`}
            onClick={() => player.seek(segment.start)}
          >
            {clock}
          </button>
        )}
        {speakerOptions.length > 0 && (
          <select
            className="segment-speaker"
            value={label ?? ''}
            title={speakerName}
            aria-label={t('editor.speaker')}
            style={{ color: label ? speakerTextColour(label) : 'var(--muted)' }}
            onChange={(event) => chooseSpeaker(jobId, segment.id, event.target.value || undefined)}
          >
            {speakerOptions.map((option) => (
              <option key={option.label} value={option.label}>
                {option.name}
              </option>
            ))}
            <option value="">—</option>
          </select>
        )}
      </div>
      <div className="segment-text" data-text={`${grown?.from === segment.text ? grown.text : segment.text} `}>
        <textarea
          ref={text}
          rows={1}
          dir={textDirection(firstText)}
          spellCheck
          defaultValue={firstText}
          aria-label={t('editor.segment', { time: clock })}
          onFocus={(event) => {
            // Only a move of the user's own: not the window coming back, nor a dialog handing the focus back.
            if (focusedByUser(event.currentTarget.closest('.segment-row') ?? event.currentTarget)) player.seek(segment.start);
          }}
          onBlur={commitTyping}
        />
      </div>
      {problem && <ProblemMark problem={problem} t={t} />}
      <div className="segment-tools">
        {!last && (
          <button
            type="button"
            className="icon-button"
            title={t('editor.mergeNext')}
            aria-label={t('editor.mergeNext')}
            onClick={() => mergeWithNext(jobId, segment.id)}
          >
            {MERGE_ICON}
          </button>
        )}
        <button
          type="button"
          className="icon-button segment-delete"
          title={t('editor.deleteSeg')}
          aria-label={t('editor.deleteSeg')}
          onClick={(event) => remove(event.currentTarget.closest('.segment-row'))}
        >
          {DELETE_ICON}
        </button>
      </div>
    </div>
  );
});

function isPlainArrow(event: KeyboardEvent): boolean {
  return (event.key === 'ArrowUp' || event.key === 'ArrowDown') && !event.shiftKey && !event.ctrlKey && !event.metaKey && !event.altKey;
}

/** The segment `step` rows away from this one in the transcript as it stands, if there is one. */
function neighbourOf({ jobs, jobId }: EditorContextValue, segmentId: string, step: number): Segment | undefined {
  const segments = findJob(jobs.getState(), jobId)?.transcript?.segments ?? [];
  const index = segments.findIndex((candidate) => candidate.id === segmentId);
  return index < 0 ? undefined : segments[index + step];
}

/** The worst rule a row's cues break, with its figure; the tooltip says which rule and its limit. */
function ProblemMark({ problem, t }: { problem: CueProblem; t: SegmentRowProps['t'] }) {
  const rules = cueRulesOf(settingsStore.getState().s);
  const [text, hint] =
    problem.kind === 'fast'
      ? [t('editor.tooFast', { n: problem.value }), t('editor.tooFastHint', { n: problem.value, max: rules.maxCharsPerSecond })]
      : problem.kind === 'long'
        ? [t('editor.tooLong', { n: problem.value }), t('editor.tooLongHint', { n: problem.value, max: rules.maxLineWidth })]
        : [t('editor.seconds', { n: problem.value.toFixed(1) }), t('editor.tooShortHint', { n: problem.value.toFixed(1), min: rules.minDuration })];
  return (
    <span className="segment-mark" role="note" title={hint} aria-label={hint}>
      {text}
    </span>
  );
}

/**
 * Shows the text in its own writing direction. The browser's own detection (dir="auto") runs again on
 * every keystroke; this looks at the text's first letter and restyles the area only when it changes.
 */
function showDirection(area: HTMLTextAreaElement, text: string): void {
  const direction = textDirection(text) ?? '';
  if (area.dir !== direction) area.dir = direction;
}
