/** Times as clocks. Negative (or unreadable) times count as 0. */

// Exports write two clocks per row: the digit groups come from tables instead of being padded anew.
const TWO_DIGITS = Array.from({ length: 100 }, (_, value) => String(value).padStart(2, '0'));
const THREE_DIGITS = Array.from({ length: 1000 }, (_, value) => String(value).padStart(3, '0'));

const pad = (value: number) => (value < 100 ? TWO_DIGITS[value] : String(value));

function nonNegative(seconds: number): number {
  return Number.isFinite(seconds) && seconds > 0 ? seconds : 0;
}

/**
 * HH:MM:SS (truncated to whole seconds), or HH:MM:SS plus the separator and mmm (rounded to the
 * nearest millisecond first, so 59.9996 s reads 00:01:00.000). Hours may take more than two digits.
 */
export function clockTime(seconds: number, withMillis: boolean, separator = '.'): string {
  const time = nonNegative(seconds);
  const totalMillis = withMillis ? Math.round(time * 1000) : Math.floor(time) * 1000;
  const totalSeconds = Math.floor(totalMillis / 1000);
  const hours = Math.floor(totalSeconds / 3600);
  const clock = `${pad(hours)}:${pad(Math.floor(totalSeconds / 60) % 60)}:${pad(totalSeconds % 60)}`;
  return withMillis ? `${clock}${separator}${THREE_DIGITS[totalMillis % 1000]}` : clock;
}

/** H:MM:SS from one hour on, else M:SS; truncated to whole seconds. */
export function shortClock(seconds: number): string {
  const total = Math.floor(nonNegative(seconds));
  const hours = Math.floor(total / 3600);
  const minutes = Math.floor(total / 60) % 60;
  const rest = pad(total % 60);
  return hours > 0 ? `${hours}:${pad(minutes)}:${rest}` : `${minutes}:${rest}`;
}
