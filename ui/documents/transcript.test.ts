import { afterEach, describe, expect, it, vi } from 'vitest';
import { fixtureSegments, seg } from './test_fixture';
import { joinText, newId, partsConsistent, plainText, segmentPieces } from './transcript';

describe('joinText', () => {
  it.each([
    ['word', ', next', 'word, next'],
    ['word', 'next', 'word next'],
    ['end', ') after', 'end) after'],
    ['Why', '?', 'Why?'],
    ['今天', '我们', '今天我们'],
    ['全角！', 'ok', '全角！ok'],
    ['ｶﾅ', 'x', 'ｶﾅx'],
    ['word', '字', 'word 字'],
    ['', 'word', 'word'],
    ['word', '', 'word'],
    ['', '', ''],
    ['word', '- dash', 'word - dash'],
  ])('joins %j and %j as %j', (first, second, joined) => {
    expect(joinText(first, second)).toBe(joined);
  });
});

describe('parts', () => {
  const merged = fixtureSegments()[1];

  it('are consistent while they spell the trimmed text', () => {
    expect(partsConsistent(merged)).toBe(true);
    expect(partsConsistent({ ...merged, text: `  ${merged.text}\n` })).toBe(true);
  });

  it('are stale after the text was edited, or when there are none', () => {
    expect(partsConsistent({ ...merged, text: 'We start later, "really".' })).toBe(false);
    expect(partsConsistent({ ...merged, parts: [] })).toBe(false);
    expect(partsConsistent(seg(0, 1, 'plain'))).toBe(false);
  });

  it('give the pieces of a segment: its parts while trusted, else itself trimmed', () => {
    expect(segmentPieces(merged)).toBe(merged.parts);
    expect(segmentPieces({ ...merged, text: 'edited' })).toEqual([{ start: 2.5, end: 5.1, text: 'edited' }]);
    expect(segmentPieces(seg(1, 2, '  hi '))).toEqual([{ start: 1, end: 2, text: 'hi' }]);
  });
});

describe('plainText', () => {
  it('lists the trimmed non-empty texts one per line without a final line feed', () => {
    expect(plainText(fixtureSegments())).toBe(
      'Hello & welcome to <Quillmere>.\nWe start now, "really".\nשלום לכולם, זה מבחן.\n今天我们讨论字幕。\nOk! It\'s {done}\\.',
    );
    expect(plainText([seg(0, 1, ' ')])).toBe('');
  });
});

describe('newId', () => {
  afterEach(() => {
    vi.unstubAllGlobals();
    vi.useRealTimers();
  });

  it('gives distinct UUIDs', () => {
    const ids = new Set(Array.from({ length: 100 }, newId));
    expect(ids.size).toBe(100);
    expect([...ids][0]).toMatch(/^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/);
  });

  it('falls back to random and time digits in base 36 where the page has no UUID source', () => {
    vi.stubGlobal('crypto', {});
    vi.useFakeTimers({ now: 1_700_000_000_000 });
    const first = newId();
    expect(first).toMatch(/^[0-9a-z]+loyw3v28$/);
    expect(newId()).not.toBe(first);
  });
});
