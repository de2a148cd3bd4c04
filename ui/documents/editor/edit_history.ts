/**
 * Undo and redo of transcript edits, as an immutable value: every function returns a new history.
 *
 * A step keeps the transcript before and after it. Transcripts share their unchanged segments, so a
 * step costs one array of references, not a copy of the text. Typing in one row gathers into one step
 * until a pause, the end of a word, or a switch between writing and erasing; every other edit is a
 * step of its own.
 */
import type { Transcript } from '../transcript';

export type EditKind =
  | 'type'
  | 'split'
  | 'merge'
  | 'delete'
  | 'replace'
  | 'speaker'
  | 'speakerName'
  | 'speakers'
  | 'blocks'
  | 'timing';

/** Where the caret goes when a step is undone or redone. */
export interface CaretSpot {
  id: string;
  position: number;
}

export interface EditStep {
  kind: EditKind;
  before: Transcript;
  after: Transcript;
  /** The segment (or speaker label) a typing step belongs to. */
  target?: string;
  caretBefore?: CaretSpot;
  caretAfter?: CaretSpot;
  /** Milliseconds; the time of the step's last edit. */
  at: number;
  /** A typing step that may take the next keystroke. */
  open: boolean;
  erasing?: boolean;
}

export interface EditHistory {
  past: readonly EditStep[];
  future: readonly EditStep[];
}

export const EMPTY_HISTORY: EditHistory = Object.freeze({ past: [], future: [] });

/** Typing after a pause this long starts a new step. */
export const TYPING_PAUSE_MS = 1000;
/** The oldest steps are forgotten beyond this many. */
export const MAX_STEPS = 300;

export interface EditRecord {
  kind: EditKind;
  before: Transcript;
  after: Transcript;
  target?: string;
  caretBefore?: CaretSpot;
  caretAfter?: CaretSpot;
  at: number;
  /** For typing: the text before and after this keystroke, to tell where a word ends. */
  textBefore?: string;
  textAfter?: string;
}

/** The text a keystroke inserted, and whether it erased instead. */
export function typedChange(before: string, after: string): { inserted: string; erasing: boolean } {
  let head = 0;
  const shorter = Math.min(before.length, after.length);
  while (head < shorter && before[head] === after[head]) head += 1;
  let tail = 0;
  while (tail < shorter - head && before[before.length - 1 - tail] === after[after.length - 1 - tail]) tail += 1;
  const inserted = after.slice(head, after.length - tail);
  return { inserted, erasing: inserted === '' };
}

/** The step an edit continues, when it is typing in the same place without a break. */
function continuedStep(history: EditHistory, record: EditRecord, erasing: boolean): EditStep | undefined {
  const last = history.past[history.past.length - 1];
  if (!last || !last.open || record.kind !== last.kind || record.target !== last.target) return undefined;
  if (last.after !== record.before || record.at - last.at > TYPING_PAUSE_MS) return undefined;
  return last.erasing === erasing ? last : undefined;
}

/** The history with the edit added; redo steps are dropped, as in every editor. */
export function recordEdit(history: EditHistory, record: EditRecord): EditHistory {
  if (record.before === record.after) return history;
  const typing = record.kind === 'type' || record.kind === 'speakerName';
  const change = typing ? typedChange(record.textBefore ?? '', record.textAfter ?? '') : undefined;
  const erasing = change?.erasing ?? false;
  // A typed blank ends the word: the next keystroke starts the next step.
  const open = typing && !/\s/.test(change?.inserted ?? '');

  const continued = typing ? continuedStep(history, record, erasing) : undefined;
  if (continued) {
    const merged: EditStep = { ...continued, after: record.after, caretAfter: record.caretAfter, at: record.at, open };
    return { past: [...history.past.slice(0, -1), merged], future: [] };
  }

  const step: EditStep = {
    kind: record.kind,
    before: record.before,
    after: record.after,
    target: record.target,
    caretBefore: record.caretBefore,
    caretAfter: record.caretAfter,
    at: record.at,
    open,
    erasing,
  };
  const past = [...history.past, step];
  return { past: past.length > MAX_STEPS ? past.slice(past.length - MAX_STEPS) : past, future: [] };
}

/**
 * The history is valid only for the transcript it last produced. When the transcript was replaced
 * by something else (a new transcription, an opened project), its steps would restore text that no
 * longer belongs to it, so they are dropped.
 */
export function historyFor(history: EditHistory, current: Transcript): EditHistory {
  const last = history.past[history.past.length - 1];
  const next = history.future[history.future.length - 1];
  const known = last ? last.after : next?.before;
  return known === undefined || known === current ? history : EMPTY_HISTORY;
}

export interface Travel {
  history: EditHistory;
  transcript: Transcript;
  caret?: CaretSpot;
}

export function undo(history: EditHistory, current: Transcript): Travel | undefined {
  const valid = historyFor(history, current);
  const step = valid.past[valid.past.length - 1];
  if (!step) return undefined;
  return {
    history: { past: valid.past.slice(0, -1), future: [...valid.future, { ...step, open: false }] },
    transcript: step.before,
    caret: step.caretBefore,
  };
}

export function redo(history: EditHistory, current: Transcript): Travel | undefined {
  const valid = historyFor(history, current);
  const step = valid.future[valid.future.length - 1];
  if (!step) return undefined;
  return {
    history: { past: [...valid.past, step], future: valid.future.slice(0, -1) },
    transcript: step.after,
    caret: step.caretAfter,
  };
}

export function canUndo(history: EditHistory, current: Transcript | undefined): boolean {
  return current !== undefined && historyFor(history, current).past.length > 0;
}

export function canRedo(history: EditHistory, current: Transcript | undefined): boolean {
  return current !== undefined && historyFor(history, current).future.length > 0;
}
