import { ZoomIn, ZoomOut } from 'lucide-react';
import { memo, useEffect, useId, useMemo, useRef, useState } from 'react';
import { useStore } from '../../../core/use_store';
import { useTranslate } from '../../../core/use_translate';
import { findJob } from '../../document_jobs';
import { useEditor } from '../editor_context';
import { TimelineController, type WaveStatus } from './timeline_controller';
import { waveformSourceFor } from './waveform_source';
import './timeline.css';

export interface TimelineProps {
  /** Seconds; the end of the time ruler. */
  duration: number;
  /** Whether the audio can be played (a click seeks only then). */
  playable: boolean;
}

/**
 * The waveform under the player: the segments as regions in their speaker's colour, the playhead,
 * a time ruler. Click to jump, drag to scroll, wheel or + and − to zoom, drag a region's edge to
 * retime it. Time runs left to right whatever the writing direction, as in media players.
 */
export const Timeline = memo(function Timeline({ duration, playable }: TimelineProps) {
  const t = useTranslate();
  const { jobId, jobs, store, player } = useEditor();
  const path = useStore(jobs, (state) => findJob(state, jobId)?.path);
  const file = useStore(jobs, (state) => findJob(state, jobId)?.file);
  const source = useMemo(() => waveformSourceFor(path, file), [path, file]);
  const track = useRef<HTMLDivElement>(null);
  const base = useRef<HTMLCanvasElement>(null);
  const overlay = useRef<HTMLDivElement>(null);
  const [controller, setController] = useState<TimelineController | null>(null);
  const [status, setStatus] = useState<WaveStatus>('loading');
  const hintId = useId();

  useEffect(() => {
    if (!track.current || !base.current || !overlay.current) return;
    const made = new TimelineController({
      jobId,
      jobs,
      store,
      player,
      source,
      track: track.current,
      base: base.current,
      overlay: overlay.current,
      onStatus: setStatus,
    });
    setController(made);
    return () => made.dispose();
  }, [jobId, jobs, store, player, source]);

  useEffect(() => controller?.setMedia(duration, playable), [controller, duration, playable]);

  const note = status === 'loading' ? t('player.waveLoading') : status === 'none' ? t('player.noWave') : '';
  return (
    <div className="timeline" dir="ltr">
      <div className="timeline-zoom">
        <button type="button" aria-label={t('player.zoomIn')} title={`${t('player.zoomIn')} (+)`} onClick={() => controller?.zoomIn()}>
          <ZoomIn size={15} aria-hidden="true" />
        </button>
        <button type="button" aria-label={t('player.zoomOut')} title={`${t('player.zoomOut')} (−)`} onClick={() => controller?.zoomOut()}>
          <ZoomOut size={15} aria-hidden="true" />
        </button>
      </div>
      <div
        ref={track}
        className="timeline-track"
        data-wave={status}
        role="slider"
        tabIndex={0}
        aria-label={t('player.timeline')}
        aria-describedby={hintId}
        aria-valuemin={0}
        aria-valuemax={Math.round(duration)}
        title={t('player.timelineHint')}
      >
        <canvas ref={base} className="timeline-base" aria-hidden="true" />
        <div ref={overlay} className="timeline-overlay" aria-hidden="true">
          <span className="timeline-playhead" />
        </div>
        {note && (
          <span className="timeline-note" dir="auto">
            {note}
          </span>
        )}
      </div>
      <span id={hintId} hidden>
        {t('player.timelineHint')}
      </span>
    </div>
  );
});
