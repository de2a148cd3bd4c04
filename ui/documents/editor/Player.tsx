import { Pause, Play } from 'lucide-react';
import { memo, useCallback, useEffect, useRef, useState } from 'react';
import type { PlaybackProblem } from '../../core/audio_loading';
import { useStore } from '../../core/use_store';
import { useTranslate } from '../../core/use_translate';
import { errorMessage } from '../../core/errors';
import { translate } from '../../core/i18n';
import { pickMediaFiles } from '../../core/media_intake';
import { showToast } from '../../core/toasts';
import { findJob, type DocumentJobs } from '../document_jobs';
import { shortClock } from '../export/clock';
import { activeSegmentAt } from './editor_figures';
import { useEditor } from './editor_context';
import { Timeline } from './timeline/Timeline';
import { useStuckMask } from './use_stuck_mask';

export const PLAYBACK_RATES = [0.75, 1, 1.25, 1.5, 2] as const;
/** More positions than the slider has pixels. */
const SLIDER_STEPS = 1000;

/**
 * The clock and the slider follow the audio without drawing the card again, and only when they
 * would show something new: at every time update that work would share frames with typing.
 */
function showPosition(clock: HTMLElement | null, slider: HTMLInputElement | null, now: number, end: number): void {
  const text = shortClock(now);
  if (clock && clock.textContent !== text) clock.textContent = text;
  const step = Math.min(1, end / SLIDER_STEPS);
  const value = String(Math.min(step > 0 ? Math.floor(now / step) * step : now, end));
  if (slider && slider.value !== value) slider.value = value;
}

/** Lets the user choose the media file a transcript belongs to, and gives it to the job. */
async function pickMedia(jobs: DocumentJobs, jobId: string): Promise<void> {
  try {
    const [media] = await pickMediaFiles(translate('dialog.allFiles'), translate('dialog.audioFiles'));
    if (media) jobs.getState().attachMedia?.(jobId, media);
  } catch (error) {
    showToast(errorMessage(error), 'err');
  }
}

export interface PlayerProps {
  /** Where the audio comes from; null when the job has none. */
  url: string | null;
  /** Asked once the audio element has failed, for what to tell the user. */
  whyUnplayable(): Promise<PlaybackProblem>;
  /** Seconds; the slider's end. */
  duration: number;
}

/**
 * The audio player card: play and pause, five seconds back and forth, the position, the speed. It
 * tells the editor which segment is being heard, and only when that changes.
 */
export const Player = memo(function Player({ url, whyUnplayable, duration }: PlayerProps) {
  const t = useTranslate();
  const { jobId, jobs, store, player } = useEditor();
  const playing = useStore(store, (state) => state.playing);
  const audio = useRef<HTMLAudioElement>(null);
  const card = useRef<HTMLDivElement>(null);
  useStuckMask(card);
  const lastActive = useRef<string | null>(null);
  const clock = useRef<HTMLSpanElement>(null);
  const slider = useRef<HTMLInputElement>(null);
  const [rate, setRate] = useState(1);
  /** Set once the element failed: 'pending' while the reason is being found out. */
  const [problem, setProblem] = useState<PlaybackProblem | 'pending' | null>(null);

  useEffect(() => {
    const element = audio.current;
    player.attach(element);
    return () => {
      player.attach(null);
      // A media element still loading its file stays alive after it leaves the page, and holds the
      // whole editor with it: stop the loading so that both can go.
      if (element && !element.isConnected) {
        element.pause();
        element.removeAttribute('src');
        element.load();
      }
    };
  }, [player]);

  useEffect(() => setProblem(null), [url]);

  useEffect(() => {
    if (!audio.current) return;
    audio.current.defaultPlaybackRate = rate;
    audio.current.playbackRate = rate;
  }, [rate, url]);

  const track = useCallback(() => {
    const element = audio.current;
    if (!element) return;
    const now = element.currentTime;
    showPosition(clock.current, slider.current, now, duration);
    player.tellTime(now);
    const segments = findJob(jobs.getState(), jobId)?.transcript?.segments ?? [];
    const active = activeSegmentAt(segments, now);
    if (active !== lastActive.current) {
      lastActive.current = active;
      store.setState({ activeId: active });
    }
  }, [jobs, jobId, store, player, duration]);

  const unavailable = url === null || problem !== null;
  const end = duration > 0 ? duration : 1;

  return (
    <div ref={card} className="player-card">
      <audio
        ref={audio}
        src={url ?? undefined}
        preload="metadata"
        onTimeUpdate={track}
        onSeeked={track}
        onPlay={() => store.setState({ playing: true })}
        onPause={() => store.setState({ playing: false })}
        onError={() => {
          store.setState({ playing: false });
          const failedUrl = url;
          setProblem((known) => known ?? 'pending');
          void whyUnplayable().then((why) => {
            if (audio.current?.getAttribute('src') === failedUrl) setProblem(why);
          });
        }}
      />
      <button
        type="button"
        className="player-play"
        aria-label={playing ? t('player.pause') : t('player.play')}
        title={playing ? t('player.pause') : t('player.play')}
        disabled={unavailable}
        onClick={() => player.toggle()}
      >
        {playing ? <Pause size={18} aria-hidden="true" /> : <Play size={18} aria-hidden="true" />}
      </button>
      <button type="button" className="player-skip" dir="ltr" title="−5 s" disabled={unavailable} onClick={() => player.skip(-5)}>
        −5 s
      </button>
      <button type="button" className="player-skip" dir="ltr" title="+5 s" disabled={unavailable} onClick={() => player.skip(5)}>
        +5 s
      </button>
      <span className="player-clock player-now" dir="ltr" data-widest={shortClock(duration)}>
        <span ref={clock}>{shortClock(0)}</span>
      </span>
      <span className="player-track">
        <input
          type="range"
          className="player-position"
          min={0}
          max={end}
          step={0.1}
          defaultValue={0}
          ref={slider}
          aria-label={t('player.position')}
          disabled={unavailable}
          onChange={(event) => player.seek(Number(event.target.value))}
        />
      </span>
      <span className="player-clock" dir="ltr">{shortClock(duration)}</span>
      <select
        className="player-speed"
        aria-label={t('player.speed')}
        title={t('player.speed')}
        value={rate}
        onChange={(event) => setRate(Number(event.target.value))}
      >
        {PLAYBACK_RATES.map((choice) => (
          <option key={choice} value={choice}>
            {choice}×
          </option>
        ))}
      </select>
      {unavailable && problem !== 'pending' && (
        <span className="player-unavailable">{problem === 'format' ? t('player.cannotPlay') : t('player.unavailable')}</span>
      )}
      {unavailable && problem !== 'pending' && problem !== 'format' && jobs.getState().attachMedia && (
        <button type="button" className="link-button player-pick" onClick={() => void pickMedia(jobs, jobId)}>
          {t('player.pickMedia')}
        </button>
      )}
      <Timeline duration={duration} playable={!unavailable} />
    </div>
  );
});
