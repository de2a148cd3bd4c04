import { describe, expect, it } from 'vitest';
import { longAnswerTranscript, seg } from '../test_fixture';
import { DEFAULT_CUE_RULES } from './cues';
import { keepSameProblems, SubtitleCheck } from './subtitle_check';

const rules = { ...DEFAULT_CUE_RULES };

describe('the subtitle check', () => {
  it.each([
    ['a readable cue', [seg(0, 3, 'A calm sentence.')], {}],
    ['a cue too fast to read, with no pause to borrow', [seg(0, 1, 'Far too many words for one second here'), seg(1.1, 3, 'Next.')], { '0-1': { kind: 'fast', value: 37 } }],
    ['a cue too short, the next one right after', [seg(0, 0.4, 'Hi.'), seg(0.5, 3, 'There you are.')], { '0-0.4': { kind: 'short', value: 0.4 } }],
    ['a long answer whose last word the export spreads back among the others', longAnswerTranscript().segments, {}],
    ['a lone short word between two other speakers', [seg(0, 3, 'Did you see it?', 'A'), seg(3.1, 3.4, 'No.', 'B'), seg(3.5, 6, 'Well, I did.', 'C')], { '3.1-3.4': { kind: 'short', value: 0.3 } }],
    ['a word wider than a line', [seg(0, 5, 'https://example.org/a/very/long/address/that/never/ends')], { '0-5': { kind: 'long', value: 55 } }],
  ])('%s', (_, segments, expected) => {
    expect(Object.fromEntries(new SubtitleCheck(rules).problems(segments, 0))).toEqual(expected);
  });

  it('lays out a segment again only when it changed, and keeps unchanged problems as they were', () => {
    const check = new SubtitleCheck(rules);
    const segments = [seg(0, 0.4, 'Hi.'), seg(0.5, 3, 'There you are.')];
    const first = check.problems(segments, 0);
    const again = keepSameProblems(check.problems([...segments], 0), first);
    expect(again.get('0-0.4')).toBe(first.get('0-0.4'));
    const fixed = check.problems([segments[0], { ...segments[1], start: 2 }], 0);
    expect(fixed.size).toBe(0);
  });
});
