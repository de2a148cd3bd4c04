/**
 * What the editor shows for one job besides the transcript: the chips, the find bar, the segment
 * being heard and where the caret should go next. A new editor starts from these values again.
 */
import { createStore, type Store } from '../../core/store';
import type { CueProblem } from '../export/subtitle_check';
import type { CaretSpot } from './edit_history';

export interface EditorState {
  activeId: string | null;
  playing: boolean;
  showTimes: boolean;
  follow: boolean;
  findText: string;
  replaceText: string;
  findOpen: boolean;
  speakersOpen: boolean;
  /** A row to focus with its caret once it is drawn (after a split, a merge, an undo). */
  caretRequest: CaretSpot | null;
  /** Bumped to ask the find field for the focus. */
  findFocusRequest: number;
  /** The "Subtitle check" chip. */
  checkOpen: boolean;
  /** Rows whose cues break a rule, by segment id, worked out after edits; null while not known. */
  checkProblems: ReadonlyMap<string, CueProblem> | null;
}

export type EditorStore = Store<EditorState>;

export function createEditorStore(): EditorStore {
  return createStore<EditorState>(() => ({
    activeId: null,
    playing: false,
    showTimes: true,
    follow: true,
    findText: '',
    replaceText: '',
    findOpen: false,
    speakersOpen: false,
    caretRequest: null,
    findFocusRequest: 0,
    checkOpen: false,
    checkProblems: null,
  }));
}

export function toggleFind(store: EditorStore): void {
  const open = !store.getState().findOpen;
  store.setState(open ? { findOpen: true, findFocusRequest: store.getState().findFocusRequest + 1 } : { findOpen: false });
}

/** Opens the find bar and focuses its field; an open bar is left as it is. */
export function openFind(store: EditorStore): void {
  if (!store.getState().findOpen) toggleFind(store);
}

export function toggleTimes(store: EditorStore): void {
  store.setState({ showTimes: !store.getState().showTimes });
}

export function toggleSpeakersPanel(store: EditorStore): void {
  store.setState({ speakersOpen: !store.getState().speakersOpen });
}

export function setFollow(store: EditorStore, follow: boolean): void {
  store.setState({ follow });
}

export function requestCaret(store: EditorStore, spot: CaretSpot | undefined): void {
  if (spot) store.setState({ caretRequest: spot });
}

export function toggleSubtitleCheck(store: EditorStore): void {
  const open = !store.getState().checkOpen;
  store.setState(open ? { checkOpen: true } : { checkOpen: false, checkProblems: null });
}
