import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { TypingDraft, type TypedText } from './typing_draft';

/** Types each text in turn into one row, as successive keystrokes, and returns what was committed. */
function typeAll(draft: TypingDraft, start: string, texts: string[], segmentId = 's1'): void {
  let before = start;
  for (const text of texts) {
    draft.add({ jobId: 'j', segmentId, text, caret: text.length }, before);
    before = text;
  }
}

describe('TypingDraft', () => {
  let committed: TypedText[];
  let draft: TypingDraft;
  beforeEach(() => {
    vi.useFakeTimers();
    committed = [];
    draft = new TypingDraft((typed) => committed.push(typed), 300);
  });
  afterEach(() => vi.useRealTimers());

  it.each([
    { name: 'one word', keys: ['h', 'he', 'hey'], steps: ['hey'] },
    { name: 'word ends', keys: ['a', 'a ', 'a b', 'a bc', 'a bc ', 'a bc d'], steps: ['a ', 'a bc ', 'a bc d'] },
    { name: 'writing then erasing', keys: ['ab', 'abc', 'ab', 'a', 'ax'], steps: ['abc', 'a', 'ax'] },
    { name: 'a blank typed last', keys: ['x', 'x '], steps: ['x '] },
  ])('hands over the text at word ends and at switches between writing and erasing: $name', ({ keys, steps }) => {
    typeAll(draft, '', keys);
    expect(committed).toEqual([]);
    vi.advanceTimersByTime(299);
    expect(committed).toEqual([]);
    vi.advanceTimersByTime(1);
    expect(committed.map((typed) => typed.text)).toEqual(steps);
  });

  it('waits for a pause: every keystroke starts the wait again', () => {
    typeAll(draft, '', ['a']);
    vi.advanceTimersByTime(200);
    typeAll(draft, 'a', ['ab']);
    vi.advanceTimersByTime(200);
    expect(committed).toEqual([]);
    vi.advanceTimersByTime(100);
    expect(committed.map((typed) => typed.text)).toEqual(['ab']);
  });

  it('hands over at once when asked, and a row left for another first', () => {
    typeAll(draft, 'one', ['one!']);
    expect(draft.holds('s1')).toBe(true);
    typeAll(draft, 'two', ['two?'], 's2');
    expect(committed).toEqual([{ jobId: 'j', segmentId: 's1', text: 'one!', caret: 4 }]);
    expect(draft.holds('s1')).toBe(false);
    draft.flush();
    expect(committed.map((typed) => typed.text)).toEqual(['one!', 'two?']);
    expect(draft.holds('s2')).toBe(false);
    vi.advanceTimersByTime(1000);
    expect(committed).toHaveLength(2);
  });
});
