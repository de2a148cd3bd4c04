import { describe, expect, it } from 'vitest';
import { audioPositionClocks, progressPercentText } from './progress_text';

describe('progress as it reads', () => {
  it('carries one decimal below ten percent, cut rather than rounded, and whole numbers above', () => {
    const cases: [number, string, string][] = [
      [0, 'en', '0.0%'],
      [0.04, 'en', '0.0%'],
      [7.36, 'en', '7.3%'],
      [9.96, 'en', '9.9%'],
      [10, 'en', '10%'],
      [42.6, 'en', '43%'],
      [130, 'en', '100%'],
      [Number.NaN, 'en', '0.0%'],
      [7.36, 'de', '7,3%'],
      [7.36, 'ar', '7.3%'],
    ];
    for (const [progress, locale, text] of cases) expect(progressPercentText(progress, locale), `${progress} ${locale}`).toBe(text);
  });

  it('writes the time reached as the length reads', () => {
    expect(audioPositionClocks({ reached: 5040, total: 72000 })).toEqual({ reached: '1:24:00', total: '20:00:00' });
    expect(audioPositionClocks({ reached: 720, total: 72000 })).toEqual({ reached: '0:12:00', total: '20:00:00' });
    expect(audioPositionClocks({ reached: 42.9, total: 120 })).toEqual({ reached: '0:42', total: '2:00' });
    expect(audioPositionClocks({ reached: 130, total: 120 })).toEqual({ reached: '2:00', total: '2:00' });
  });
});
