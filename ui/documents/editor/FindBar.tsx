import { Replace, Search } from 'lucide-react';
import { useDeferredValue, useEffect, useMemo, useRef } from 'react';
import { languageStore } from '../../core/i18n';
import { useStore } from '../../core/use_store';
import { useTranslate } from '../../core/use_translate';
import type { Segment } from '../transcript';
import { replaceAll } from './edit_actions';
import { matchTotal, needleOf } from './editor_figures';
import { useEditor } from './editor_context';

/** Find and replace across the transcript: literal text, case ignored. */
export function FindBar({ segments }: { segments: readonly Segment[] }) {
  const t = useTranslate();
  const { jobId, store } = useEditor();
  const findText = useStore(store, (state) => state.findText);
  const replaceText = useStore(store, (state) => state.replaceText);
  const focusRequest = useStore(store, (state) => state.findFocusRequest);
  const locale = useStore(languageStore, (state) => state.lang);
  const field = useRef<HTMLInputElement>(null);

  useEffect(() => field.current?.focus(), [focusRequest]);

  const needle = useMemo(() => needleOf(findText, locale), [findText, locale]);
  // Counted after the edit is drawn, like the toolbar's figures.
  const counted = useDeferredValue(segments);
  const matches = useMemo(() => matchTotal(needle), [needle]).of(counted);
  const run = () => {
    if (findText !== '') replaceAll(jobId, findText, replaceText);
  };

  return (
    <div className="find-bar" role="search" data-own-undo="">
      <Search size={16} aria-hidden="true" className="find-icon" />
      <input
        ref={field}
        type="text"
        className="find-field"
        placeholder={t('editor.findPh')}
        aria-label={t('editor.find')}
        value={findText}
        onChange={(event) => store.setState({ findText: event.target.value })}
      />
      {findText !== '' && (
        <span className="find-count" aria-live="polite">
          {t('editor.matches', { n: matches })}
        </span>
      )}
      <Replace size={16} aria-hidden="true" className="find-icon" />
      <input
        type="text"
        className="find-field"
        placeholder={t('editor.replacePh')}
        aria-label={t('editor.replacePh')}
        value={replaceText}
        onChange={(event) => store.setState({ replaceText: event.target.value })}
        onKeyDown={(event) => {
          if (event.key === 'Enter' && !event.nativeEvent.isComposing) {
            event.preventDefault();
            run();
          }
        }}
      />
      <button type="button" className="editor-button" disabled={findText === '' || matches === 0} onClick={run}>
        {t('editor.replaceAll')}
      </button>
    </div>
  );
}
