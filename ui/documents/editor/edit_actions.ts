/**
 * The editor's commands on a job's transcript, shared by buttons, keys and tests. Each goes through
 * the job list's edit operation (which marks the job unsaved) and records a step for undo. The job
 * list is the one the view showing the editor hands over (`connectEditActions`).
 */
import { translate } from '../../core/i18n';
import { createStore } from '../../core/store';
import { showToast } from '../../core/toasts';
import { findJob, type DocumentJobs } from '../document_jobs';
import type { Transcript } from '../transcript';
import { EMPTY_HISTORY, recordEdit, redo, undo, type CaretSpot, type EditHistory, type EditRecord } from './edit_history';
import { TypingDraft } from './typing_draft';
import {
  addSpeaker as addSpeakerTo,
  assignSpeakersManually as assignSpeakersTo,
  groupBlocks,
  mergeIntoPrevious as mergeIntoPreviousIn,
  mergeNext as mergeNextIn,
  removeSegment,
  replaceAllIn,
  setSegmentSpeaker,
  setSegmentText,
  setSegmentTimes,
  setSpeakerName as setSpeakerNameIn,
  splitAt,
} from './transcript_edits';

/** Undo history per job, kept while the app runs so that switching jobs loses nothing. */
export const historyStore = createStore<{ histories: Record<string, EditHistory> }>(() => ({ histories: {} }));

export function historyOf(jobId: string): EditHistory {
  return historyStore.getState().histories[jobId] ?? EMPTY_HISTORY;
}

function setHistory(jobId: string, history: EditHistory): void {
  historyStore.setState({ histories: { ...historyStore.getState().histories, [jobId]: history } });
}

let jobs: DocumentJobs | null = null;
let stopWatching = () => {};

/**
 * Points the actions at the job list the editor shows. A removed job's history would keep every
 * transcript it held, so it goes with the job; the watch stays after the editor closes.
 */
export function connectEditActions(list: DocumentJobs): void {
  if (list === jobs) return;
  stopWatching();
  jobs = list;
  stopWatching = list.subscribe((state, previous) => {
    if (state.jobs === previous.jobs) return;
    const histories = historyStore.getState().histories;
    const live = new Set(state.jobs.map((job) => job.id));
    const gone = Object.keys(histories).filter((id) => !live.has(id));
    if (gone.length === 0) return;
    const kept = { ...histories };
    for (const id of gone) delete kept[id];
    historyStore.setState({ histories: kept });
  });
}

function jobList(): DocumentJobs {
  if (!jobs) throw new Error('the edit actions have no job list: connect them first');
  return jobs;
}

/** How long typing must pause before the transcript takes it. */
export const TYPING_PAUSE_TO_COMMIT_MS = 300;

const draft = new TypingDraft((typed) => typeText(typed.jobId, typed.segmentId, typed.text, typed.caret), TYPING_PAUSE_TO_COMMIT_MS);

/** The transcript as it stands, with any typing held back handed over first. */
function transcriptOf(jobId: string): Transcript | undefined {
  draft.flush();
  return jobs ? findJob(jobs.getState(), jobId)?.transcript : undefined;
}

type Edit = Omit<EditRecord, 'before' | 'after' | 'at'>;

/** Applies the change and records it; returns the new transcript, or undefined when nothing changed. */
function applyEdit(jobId: string, edit: Edit, change: (transcript: Transcript) => Transcript): Transcript | undefined {
  const before = transcriptOf(jobId);
  if (!before) return undefined;
  const after = change(before);
  if (after === before) return undefined;
  jobList().getState().editTranscript(jobId, () => after);
  setHistory(jobId, recordEdit(historyOf(jobId), { ...edit, before, after, at: Date.now() }));
  return after;
}

/**
 * A keystroke in a row, given the row's text before it: the transcript takes it when typing pauses
 * or before anything reads it (`commitTyping`).
 */
export function typeTextSoon(jobId: string, segmentId: string, text: string, caret: number, textBefore: string): void {
  draft.add({ jobId, segmentId, text, caret }, textBefore);
  // The first change to a saved transcript shows at once that there are unsaved changes.
  if (!findJob(jobList().getState(), jobId)?.dirty) draft.flush();
}

/** Hands typing held back over to the transcript: before something outside the editor reads it. */
export function commitTyping(): void {
  draft.flush();
}

/** Whether the row has typing that the transcript has not taken yet. */
export function typingHeldFor(segmentId: string): boolean {
  return draft.holds(segmentId);
}

/** Stores typed text; `caret` is where the caret stands after the keystroke. */
export function typeText(jobId: string, segmentId: string, text: string, caret: number): void {
  const old = transcriptOf(jobId)?.segments.find((segment) => segment.id === segmentId)?.text;
  if (old === undefined) return;
  let head = 0;
  while (head < old.length && head < text.length && old[head] === text[head]) head += 1;
  applyEdit(
    jobId,
    {
      kind: 'type',
      target: segmentId,
      textBefore: old,
      textAfter: text,
      caretBefore: { id: segmentId, position: head },
      caretAfter: { id: segmentId, position: caret },
    },
    (transcript) => setSegmentText(transcript, segmentId, text),
  );
}

/** Splits the segment at the caret; returns where the caret goes (the start of the second half). */
export function splitSegmentAt(jobId: string, segmentId: string, caret: number): CaretSpot | undefined {
  const before = transcriptOf(jobId);
  const index = before?.segments.findIndex((segment) => segment.id === segmentId) ?? -1;
  if (!before || index < 0) return undefined;
  const edit = { kind: 'split' as const, caretBefore: { id: segmentId, position: caret } };
  const after = applyEdit(jobId, edit, (transcript) => splitAt(transcript, segmentId, caret));
  if (!after) return undefined;
  const spot = { id: after.segments[index + 1].id, position: 0 };
  patchLastCaretAfter(jobId, spot);
  return spot;
}

/** Merges the segment into the previous one; returns where the caret goes (the join). */
export function mergeIntoPrevious(jobId: string, segmentId: string): CaretSpot | undefined {
  const before = transcriptOf(jobId);
  const index = before?.segments.findIndex((segment) => segment.id === segmentId) ?? -1;
  if (!before || index <= 0) return undefined;
  const previous = before.segments[index - 1];
  const moved = before.segments[index].text.trim();
  const edit = { kind: 'merge' as const, caretBefore: { id: segmentId, position: 0 } };
  const after = applyEdit(jobId, edit, (transcript) => mergeIntoPreviousIn(transcript, segmentId));
  if (!after) return undefined;
  const merged = after.segments[index - 1];
  const spot = { id: previous.id, position: merged.text.length - moved.length };
  patchLastCaretAfter(jobId, spot);
  return spot;
}

export function mergeWithNext(jobId: string, segmentId: string): void {
  applyEdit(jobId, { kind: 'merge' }, (transcript) => mergeNextIn(transcript, segmentId));
}

export function deleteSegment(jobId: string, segmentId: string): void {
  applyEdit(jobId, { kind: 'delete' }, (transcript) => removeSegment(transcript, segmentId));
}

export function chooseSpeaker(jobId: string, segmentId: string, label: string | undefined): void {
  applyEdit(jobId, { kind: 'speaker' }, (transcript) => setSegmentSpeaker(transcript, segmentId, label));
}

/** New times for a segment (an edge dragged on the timeline): one step. */
export function retimeSegment(jobId: string, segmentId: string, start: number, end: number): void {
  applyEdit(jobId, { kind: 'timing' }, (transcript) => setSegmentTimes(transcript, segmentId, start, end));
}

export function renameSpeaker(jobId: string, label: string, name: string): void {
  const old = transcriptOf(jobId)?.speakers?.[label] ?? '';
  applyEdit(
    jobId,
    { kind: 'speakerName', target: label, textBefore: old, textAfter: name },
    (transcript) => setSpeakerNameIn(transcript, label, name),
  );
}

export function assignSpeakersManually(jobId: string): void {
  applyEdit(jobId, { kind: 'speakers' }, assignSpeakersTo);
}

export function addSpeaker(jobId: string): void {
  applyEdit(jobId, { kind: 'speakers' }, addSpeakerTo);
}

/** Replaces every literal occurrence, ignoring case, and tells how many there were. */
export function replaceAll(jobId: string, find: string, replacement: string): number {
  const current = transcriptOf(jobId);
  if (!current || find === '') return 0;
  const { transcript, count } = replaceAllIn(current, find, replacement);
  applyEdit(jobId, { kind: 'replace' }, () => transcript);
  showToast(translate('editor.replaced', { n: count }));
  return count;
}

export function groupIntoBlocks(jobId: string): void {
  const after = applyEdit(jobId, { kind: 'blocks' }, groupBlocks);
  if (after) showToast(translate('editor.blocksDone', { n: after.segments.length }));
}

/** Steps back; returns where the caret should go, if anywhere. */
export function undoEdit(jobId: string): CaretSpot | undefined {
  return travel(jobId, undo);
}

export function redoEdit(jobId: string): CaretSpot | undefined {
  return travel(jobId, redo);
}

function travel(jobId: string, move: typeof undo): CaretSpot | undefined {
  const current = transcriptOf(jobId);
  if (!current) return undefined;
  const result = move(historyOf(jobId), current);
  if (!result) return undefined;
  jobList().getState().editTranscript(jobId, () => result.transcript);
  setHistory(jobId, result.history);
  return result.caret;
}

function patchLastCaretAfter(jobId: string, caretAfter: CaretSpot): void {
  const history = historyOf(jobId);
  const last = history.past[history.past.length - 1];
  if (!last) return;
  setHistory(jobId, { ...history, past: [...history.past.slice(0, -1), { ...last, caretAfter }] });
}
