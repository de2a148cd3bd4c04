import { useEffect, useMemo, useRef, useState } from 'react';
import { isApplePlatform } from '../../core/shortcuts';
import { useStore } from '../../core/use_store';
import { useTranslate } from '../../core/use_translate';
import { openDialogCount } from '../../core/widgets/dialog_stack';
import { countBlocks } from '../blocks';
import { findJob, type DocumentJobs } from '../document_jobs';
import { speakerName } from '../names';
import type { Segment, Transcript } from '../transcript';
import { commitTyping, connectEditActions, redoEdit, undoEdit } from './edit_actions';
import { transcriptDuration } from './editor_figures';
import { EditorContext, useEditor, type EditorContextValue } from './editor_context';
import { keyTargetOf, windowCommand } from './editor_keys';
import { createEditorStore, openFind, requestCaret } from './editor_store';
import { EditorToolbar } from './EditorToolbar';
import { FindBar } from './FindBar';
import { watchFocusIntent } from './focus_intent';
import { Player } from './Player';
import { PlayerControl } from './player_control';
import { SegmentList } from './SegmentList';
import type { SpeakerOption } from './SegmentRow';
import { SpeakersPanel } from './SpeakersPanel';
import { SpeakerLabels } from './speaker_labels';
import { SubtitleCheckBar } from './SubtitleCheckBar';
import { useSubtitleCheck } from './use_subtitle_check';
import { useAudioSource, type AudioSource } from './use_audio_source';
import './editor.css';

/**
 * The transcript of a job, editable segment by segment beside the player of its audio. The job and
 * its edits come from the list the showing view hands over.
 */
export function TranscriptEditor({ jobId, jobs }: { jobId: string; jobs: DocumentJobs }) {
  connectEditActions(jobs);
  const job = useStore(jobs, (state) => findJob(state, jobId));
  const audio = useAudioSource(job?.path, job?.file);
  const context = useMemo<EditorContextValue>(
    () => ({ jobId, jobs, store: createEditorStore(), player: new PlayerControl() }),
    [jobId, jobs],
  );
  useWindowKeys(context);
  useCommitTypingFirst();
  useEffect(watchFocusIntent, []);

  const transcript = job?.transcript;
  if (!transcript) return null;
  return (
    <EditorContext.Provider value={context}>
      <EditorBody transcript={transcript} audio={audio} />
    </EditorContext.Provider>
  );
}

function EditorBody({ transcript, audio }: { transcript: Transcript; audio: AudioSource }) {
  const t = useTranslate();
  const { store } = useEditor();
  const findOpen = useStore(store, (state) => state.findOpen);
  const checkOpen = useStore(store, (state) => state.checkOpen);
  const speakersOpen = useStore(store, (state) => state.speakersOpen);
  const duration = transcriptDuration(transcript);
  const [labelTracker] = useState(() => new SpeakerLabels());
  const labels = labelTracker.of(transcript);
  const word = t('editor.speaker');
  const speakerOptions = useStable(
    labels.map((label): SpeakerOption => ({ label, name: speakerName(transcript, label, word) })),
    sameOptions,
  );
  const groupable = useGroupable(transcript.segments);
  useSubtitleCheck(store, transcript, duration);

  return (
    <section className="transcript-editor">
      <Player url={audio.url} whyUnplayable={audio.whyUnplayable} duration={duration} />
      <EditorToolbar transcript={transcript} duration={duration} labelCount={labels.length} groupable={groupable} />
      {findOpen && <FindBar segments={transcript.segments} />}
      {checkOpen && <SubtitleCheckBar segments={transcript.segments} />}
      {speakersOpen && <SpeakersPanel labels={labels} speakers={transcript.speakers ?? {}} />}
      <SegmentList segments={transcript.segments} speakerOptions={speakerOptions} />
    </section>
  );
}

/** The previous value while the new one equals it, so that rows given it are not drawn again. */
function useStable<T>(value: T, same: (a: T, b: T) => boolean): T {
  const kept = useRef(value);
  if (!same(kept.current, value)) kept.current = value;
  return kept.current;
}

const sameOptions = (a: readonly SpeakerOption[], b: readonly SpeakerOption[]) =>
  a.length === b.length && a.every((option, index) => option.label === b[index].label && option.name === b[index].name);

/** How long the segments must stay unchanged before the grouping is tried again. */
const GROUPING_DELAY_MS = 600;

/** Whether grouping into blocks would join anything: fewer blocks than segments with text. */
function wouldGroup(segments: readonly Segment[]): boolean {
  const texts = segments.reduce((count, segment) => (segment.text.trim() === '' ? count : count + 1), 0);
  return countBlocks(segments) < texts;
}

/**
 * Whether the "Group into blocks" chip shows. It is known when the editor opens; after that,
 * grouping a long transcript takes longer than a keystroke may, so it is tried again only once
 * typing pauses. The chip's action groups the segments of the moment it is pressed.
 */
function useGroupable(segments: readonly Segment[]): boolean {
  const [groupable, setGroupable] = useState(() => wouldGroup(segments));
  const known = useRef(segments);
  useEffect(() => {
    if (segments === known.current) return undefined;
    const timer = setTimeout(() => {
      known.current = segments;
      setGroupable(wouldGroup(segments));
    }, GROUPING_DELAY_MS);
    return () => clearTimeout(timer);
  }, [segments]);
  return groupable;
}

/** One listener on the window while the editor is shown: find, play or pause, undo and redo. */
function useWindowKeys({ jobId, store, player }: EditorContextValue): void {
  useEffect(() => {
    const apple = isApplePlatform(navigator.platform, navigator.userAgent);
    const onKey = (event: KeyboardEvent) => {
      if (event.defaultPrevented) return;
      const command = windowCommand(event, keyTargetOf(event.target as Element | null), apple);
      // A dialog over the editor (export, settings) owns the keyboard.
      if (!command || openDialogCount() > 0) return;
      event.preventDefault();
      if (command === 'find') openFind(store);
      else if (command === 'togglePlayback') player.toggle();
      else if (command === 'undo') requestCaret(store, undoEdit(jobId));
      else requestCaret(store, redoEdit(jobId));
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, [jobId, store, player]);
}

/**
 * Typing held back from the transcript is handed over before anything else can read it: a click or
 * a shortcut anywhere (saving, exporting, another job), the window hidden, the editor closed.
 */
function useCommitTypingFirst(): void {
  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      if (event.ctrlKey || event.metaKey || event.altKey) commitTyping();
    };
    const onHidden = () => {
      if (document.visibilityState === 'hidden') commitTyping();
    };
    window.addEventListener('pointerdown', commitTyping, true);
    window.addEventListener('keydown', onKey, true);
    document.addEventListener('visibilitychange', onHidden);
    return () => {
      window.removeEventListener('pointerdown', commitTyping, true);
      window.removeEventListener('keydown', onKey, true);
      document.removeEventListener('visibilitychange', onHidden);
      commitTyping();
    };
  }, []);
}
