import { ChevronDown, ChevronUp } from 'lucide-react';
import { useStore } from '../../core/use_store';
import { useTranslate } from '../../core/use_translate';
import type { Segment } from '../transcript';
import { useEditor } from './editor_context';
import { requestCaret } from './editor_store';

/** The flagged rows in list order. */
function flaggedIds(segments: readonly Segment[], problems: ReadonlyMap<string, unknown>): string[] {
  if (problems.size === 0) return [];
  return segments.filter((segment) => problems.has(segment.id)).map((segment) => segment.id);
}

/** The row the caret or the playback is in, to step from. */
function currentId(activeId: string | null): string | null {
  const row = document.activeElement?.closest<HTMLElement>('.segment-row');
  return row?.dataset.id ?? activeId;
}

/** How many rows break the subtitle rules, and buttons to step through them. */
export function SubtitleCheckBar({ segments }: { segments: readonly Segment[] }) {
  const t = useTranslate();
  const { store } = useEditor();
  const problems = useStore(store, (state) => state.checkProblems);
  if (problems === null) return <div className="check-bar" aria-busy="true" />;
  const ids = flaggedIds(segments, problems);

  const step = (direction: 1 | -1) => {
    if (ids.length === 0) return;
    const from = currentId(store.getState().activeId);
    const order = segments.map((segment) => segment.id);
    const here = from === null ? -1 : order.indexOf(from);
    const next =
      direction === 1
        ? (ids.find((id) => order.indexOf(id) > here) ?? ids[0])
        : ([...ids].reverse().find((id) => here < 0 || order.indexOf(id) < here) ?? ids[ids.length - 1]);
    requestCaret(store, { id: next, position: 0 });
  };

  return (
    <div className="check-bar" role="group" aria-label={t('editor.subtitleCheck')}>
      <span className={ids.length > 0 ? 'check-count has-problems' : 'check-count'} aria-live="polite">
        {ids.length > 0 ? t('editor.checkCount', { n: ids.length }) : t('editor.checkClean')}
      </span>
      <button type="button" className="icon-button" title={t('editor.checkPrev')} aria-label={t('editor.checkPrev')} disabled={ids.length === 0} onClick={() => step(-1)}>
        <ChevronUp size={17} aria-hidden="true" />
      </button>
      <button type="button" className="icon-button" title={t('editor.checkNext')} aria-label={t('editor.checkNext')} disabled={ids.length === 0} onClick={() => step(1)}>
        <ChevronDown size={17} aria-hidden="true" />
      </button>
    </div>
  );
}
