import { useEffect, useLayoutEffect, useRef } from 'react';
import { useTranslate } from '../../core/use_translate';
import { shortClock } from '../../documents/export/clock';
import type { Segment } from '../../documents';

/**
 * What a running job has written so far, read-only: the editor takes over once the job ends. It
 * follows the newest text while the reader stays at the bottom, and stays put when they scroll up.
 * A change of the list's size (the window resized, another language or theme) keeps a reader who
 * was at the bottom there.
 */
export function LiveTranscript({ segments }: { segments: readonly Segment[] }) {
  const t = useTranslate();
  const list = useRef<HTMLOListElement>(null);
  const atBottom = useRef(true);

  const follow = () => {
    const element = list.current;
    if (element && atBottom.current) element.scrollTop = element.scrollHeight;
  };
  useLayoutEffect(follow, [segments]);
  useEffect(() => {
    const element = list.current;
    if (!element) return;
    const resizes = new ResizeObserver(follow);
    resizes.observe(element);
    return () => resizes.disconnect();
  }, []);

  return (
    <section className="job-card job-live" aria-label={t('job.liveText')}>
      <h2 className="job-live-title">{t('job.liveText')}</h2>
      <ol
        ref={list}
        className="job-live-list"
        tabIndex={0}
        aria-label={t('job.liveText')}
        onScroll={(event) => {
          const element = event.currentTarget;
          atBottom.current = element.scrollHeight - element.scrollTop - element.clientHeight < 24;
        }}
      >
        {segments.map((segment) => (
          <li key={segment.id} className="job-live-segment">
            <span className="job-live-time" dir="ltr">
              {shortClock(segment.start)}
            </span>
            <span className="job-live-text" dir="auto">
              {segment.text}
            </span>
          </li>
        ))}
      </ol>
    </section>
  );
}
