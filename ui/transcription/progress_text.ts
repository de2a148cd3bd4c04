/**
 * How a job's progress reads, in the job view and on the command line: a percentage that carries one
 * decimal below 10 % (on a 20-hour file 1 % is twelve minutes of audio), and the time reached in the
 * audio out of its length.
 */
import { shortClock } from '../documents';
import type { AudioPosition } from './job';

/**
 * "7.3%" below 10 %, else "42%"; never above 100. `locale` writes the decimal separator as that
 * language does, with the Latin digits the rest of the interface shows.
 */
export function progressPercentText(progress: number, locale = 'en'): string {
  const value = Math.min(100, Math.max(0, Number.isFinite(progress) ? progress : 0));
  // Cut, not rounded: 9.96 % is not yet "10.0%".
  const shown = value < 10 ? Math.floor(value * 10) / 10 : Math.round(value);
  const digits = value < 10 ? 1 : 0;
  return `${shown.toLocaleString(`${locale}-u-nu-latn`, { minimumFractionDigits: digits, maximumFractionDigits: digits })}%`;
}

/** Both times as the length reads: "1:24:00" and "20:00:00", or "0:42" and "2:00" for less than an hour. */
export function audioPositionClocks({ reached, total }: AudioPosition): { reached: string; total: string } {
  const clock = total >= 3600 ? hourClock : shortClock;
  return { reached: clock(Math.min(reached, total)), total: clock(total) };
}

function hourClock(seconds: number): string {
  const whole = shortClock(seconds);
  return seconds >= 3600 ? whole : `0:${whole.padStart(5, '0')}`;
}
