/**
 * Keeps the subtitle check's marks up to date while the chip is on. The work runs when the page is
 * idle after the transcript changed (typing reaches the transcript only at pauses), never inside a
 * keystroke, and lays out only the segments an edit touched.
 */
import { useEffect, useMemo } from 'react';
import { settingsStore } from '../../core/settings';
import { useStore } from '../../core/use_store';
import { cueRulesOf } from '../export/subtitle_settings';
import { keepSameProblems, SubtitleCheck } from '../export/subtitle_check';
import type { Transcript } from '../transcript';
import type { EditorStore } from './editor_store';

type IdleWindow = Window & { requestIdleCallback?: (run: () => void, options?: { timeout: number }) => number; cancelIdleCallback?: (id: number) => void };

function whenIdle(run: () => void): () => void {
  const idle = window as IdleWindow;
  if (idle.requestIdleCallback && idle.cancelIdleCallback) {
    const id = idle.requestIdleCallback(run, { timeout: 300 });
    return () => idle.cancelIdleCallback!(id);
  }
  const timer = setTimeout(run, 50);
  return () => clearTimeout(timer);
}

export function useSubtitleCheck(store: EditorStore, transcript: Transcript, duration: number): void {
  const open = useStore(store, (state) => state.checkOpen);
  const ruleKey = useStore(settingsStore, (state) => JSON.stringify(cueRulesOf(state.s)));
  const check = useMemo(() => new SubtitleCheck(JSON.parse(ruleKey)), [ruleKey]);
  const segments = transcript.segments;
  useEffect(() => {
    if (!open) return undefined;
    return whenIdle(() => {
      const problems = check.problems(segments, duration);
      store.setState({ checkProblems: keepSameProblems(problems, store.getState().checkProblems) });
    });
  }, [open, check, segments, duration, store]);
}
