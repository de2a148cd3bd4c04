import { Captions, Clock, Pilcrow, Redo2, Search, Undo2, Users } from 'lucide-react';
import { memo, useDeferredValue, useMemo, useState, type ReactNode } from 'react';
import { languageStore } from '../../core/i18n';
import { shortcutLabel } from '../../core/shortcuts';
import { useStore } from '../../core/use_store';
import { useTranslate } from '../../core/use_translate';
import { shortClock } from '../export/clock';
import type { Transcript } from '../transcript';
import { canRedo, canUndo } from './edit_history';
import { groupIntoBlocks, historyStore, redoEdit, undoEdit } from './edit_actions';
import { wordTotal } from './editor_figures';
import { useEditor } from './editor_context';
import { requestCaret, setFollow, toggleFind, toggleSpeakersPanel, toggleSubtitleCheck, toggleTimes } from './editor_store';

// Icons made once: an element that stays the same object is not drawn again.
const UNDO_ICON = <Undo2 size={17} aria-hidden="true" />;
const REDO_ICON = <Redo2 size={17} aria-hidden="true" />;
const FIND_ICON = <Search size={15} aria-hidden="true" />;
const TIMES_ICON = <Clock size={15} aria-hidden="true" />;
const SPEAKERS_ICON = <Users size={15} aria-hidden="true" />;
const BLOCKS_ICON = <Pilcrow size={15} aria-hidden="true" />;
const CHECK_ICON = <Captions size={15} aria-hidden="true" />;

export interface EditorToolbarProps {
  transcript: Transcript;
  duration: number;
  labelCount: number;
  /** Grouping into blocks would leave fewer rows than there are texts. */
  groupable: boolean;
}

/**
 * The statistics on one side and the chips that switch the editor's parts on the other. Only the
 * figures and the undo buttons change with a keystroke; the chips are drawn again only when one of
 * them changes.
 */
export function EditorToolbar({ transcript, duration, labelCount, groupable }: EditorToolbarProps) {
  return (
    <div className="editor-toolbar">
      <EditorStats transcript={transcript} duration={duration} />
      <div className="editor-chips">
        <HistoryButtons transcript={transcript} />
        <EditorChips labelCount={labelCount} groupable={groupable} />
      </div>
    </div>
  );
}

function EditorStats({ transcript, duration }: { transcript: Transcript; duration: number }) {
  const t = useTranslate();
  const lang = useStore(languageStore, (state) => state.lang);
  const [wordTracker] = useState(wordTotal);
  // After an edit that touches every segment (replace all, undoing it) the count takes longer than a
  // frame may: the edit is drawn first, the figures follow.
  const segments = useDeferredValue(transcript.segments);
  const words = wordTracker.of(segments);
  // Making a number format takes longer than a keystroke may: one per language.
  const grouping = useMemo(() => new Intl.NumberFormat(lang), [lang]);
  const stats = t('editor.stats', { words: grouping.format(words), segs: segments.length, dur: shortClock(duration) });
  return (
    <div className="editor-stats">
      {stats} · {transcript.language}
    </div>
  );
}

function HistoryButtons({ transcript }: { transcript: Transcript }) {
  const t = useTranslate();
  const { jobId, store } = useEditor();
  const history = useStore(historyStore, (state) => state.histories[jobId]);
  const undoable = history !== undefined && canUndo(history, transcript);
  const redoable = history !== undefined && canRedo(history, transcript);
  const titles = useMemo(() => [`${t('editor.undo')} (${shortcutLabel('Z')})`, `${t('editor.redo')} (${shortcutLabel('⇧Z')})`], [t]);
  return (
    <>
      <button
        type="button"
        className="icon-button"
        title={titles[0]}
        aria-label={t('editor.undo')}
        disabled={!undoable}
        onClick={() => requestCaret(store, undoEdit(jobId))}
      >
        {UNDO_ICON}
      </button>
      <button
        type="button"
        className="icon-button"
        title={titles[1]}
        aria-label={t('editor.redo')}
        disabled={!redoable}
        onClick={() => requestCaret(store, redoEdit(jobId))}
      >
        {REDO_ICON}
      </button>
    </>
  );
}

const EditorChips = memo(function EditorChips({ labelCount, groupable }: { labelCount: number; groupable: boolean }) {
  const t = useTranslate();
  const { jobId, store } = useEditor();
  const findOpen = useStore(store, (state) => state.findOpen);
  const showTimes = useStore(store, (state) => state.showTimes);
  const speakersOpen = useStore(store, (state) => state.speakersOpen);
  const follow = useStore(store, (state) => state.follow);
  const checkOpen = useStore(store, (state) => state.checkOpen);
  return (
    <>
      <Chip on={findOpen} icon={FIND_ICON} onClick={() => toggleFind(store)}>
        {t('editor.find')}
      </Chip>
      <Chip on={showTimes} icon={TIMES_ICON} onClick={() => toggleTimes(store)}>
        {t('editor.times')}
      </Chip>
      <Chip on={speakersOpen} icon={SPEAKERS_ICON} onClick={() => toggleSpeakersPanel(store)}>
        {t('editor.speakers')}
        {labelCount > 0 && ` (${labelCount})`}
      </Chip>
      <Chip on={checkOpen} icon={CHECK_ICON} title={t('editor.checkHint')} onClick={() => toggleSubtitleCheck(store)}>
        {t('editor.subtitleCheck')}
      </Chip>
      {groupable && (
        <Chip icon={BLOCKS_ICON} title={t('editor.blocksHint')} onClick={() => groupIntoBlocks(jobId)}>
          {t('editor.blocks')}
        </Chip>
      )}
      <label className={follow ? 'chip chip-on' : 'chip'}>
        <input type="checkbox" checked={follow} onChange={(event) => setFollow(store, event.target.checked)} />
        {t('editor.follow')}
      </label>
    </>
  );
});

interface ChipProps {
  /** A toggle chip; absent for a chip that runs a command. */
  on?: boolean;
  icon: ReactNode;
  title?: string;
  onClick(): void;
  children: ReactNode;
}

function Chip({ on, icon, title, onClick, children }: ChipProps) {
  return (
    <button type="button" className={on ? 'chip chip-on' : 'chip'} aria-pressed={on} title={title} onClick={onClick}>
      {icon}
      {children}
    </button>
  );
}
