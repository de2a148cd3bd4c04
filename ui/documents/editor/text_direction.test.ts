import { describe, expect, it } from 'vitest';
import { textDirection } from './text_direction';

describe('textDirection', () => {
  it.each([
    ['so we decided', 'ltr'],
    ['مرحبا بكم', 'rtl'],
    ['שלום', 'rtl'],
    ['دیدار ما', 'rtl'],
    // Digits, spaces and punctuation have no direction of their own: the first letter decides.
    ['12:30 — مرحبا', 'rtl'],
    ['«hello» مرحبا', 'ltr'],
    ['٣ أيام', 'rtl'],
    // A mark decides like a letter.
    ['\u200Fabc', 'rtl'],
    ['\u200Eمرحبا', 'ltr'],
    ['12:30', 'ltr'],
    ['', undefined],
  ])('%j is %s', (text, direction) => {
    expect(textDirection(text)).toBe(direction);
  });
});
