import { describe, expect, it } from 'vitest';
import { clockTime, shortClock } from './clock';

describe('clockTime', () => {
  it.each([
    [3725.0004, false, '.', '01:02:05'],
    [3725.0004, true, ',', '01:02:05,000'],
    [59.9996, true, '.', '00:01:00.000'],
    [59.9996, false, '.', '00:00:59'],
    [1.9996, true, '.', '00:00:02.000'],
    [0.0004, true, ',', '00:00:00,000'],
    [12.3456, true, '.', '00:00:12.346'],
    [-5, true, '.', '00:00:00.000'],
    [Number.NaN, false, '.', '00:00:00'],
    [360000 + 61.5, true, '.', '100:01:01.500'],
  ])('writes %d s (milliseconds %s, separator %j) as %j', (seconds, millis, separator, clock) => {
    expect(clockTime(seconds, millis, separator)).toBe(clock);
  });

  it('separates milliseconds with a full stop by default', () => {
    expect(clockTime(1.25, true)).toBe('00:00:01.250');
  });
});

describe('shortClock', () => {
  it.each([
    [0, '0:00'],
    [59.99, '0:59'],
    [61, '1:01'],
    [3599.9, '59:59'],
    [3600, '1:00:00'],
    [3725.0004, '1:02:05'],
    [36000, '10:00:00'],
    [-1, '0:00'],
  ])('writes %d s as %j', (seconds, clock) => {
    expect(shortClock(seconds)).toBe(clock);
  });
});
