/**
 * Word timings under editing. A segment's words are trusted while their letters, blanks left out,
 * spell exactly the letters of the segment's text: that holds for spaced scripts and for scripts
 * written without spaces alike, and it survives blanks typed or removed between words.
 *
 * Typed changes keep the timings of the words that did not change and interpolate the rest: the words
 * before and after the changed stretch keep their times, and the new words share the time between
 * them in proportion to their letters. A text with no letters left has no words.
 */
import type { Segment, Word } from './transcript';

function isBlankUnit(unit: number): boolean {
  if (unit <= 0x20) return unit === 0x20 || (unit >= 0x09 && unit <= 0x0d);
  if (unit < 0xa0) return false;
  return (
    unit === 0xa0 || unit === 0x1680 || (unit >= 0x2000 && unit <= 0x200a) || unit === 0x2028 || unit === 0x2029 ||
    unit === 0x202f || unit === 0x205f || unit === 0x3000 || unit === 0xfeff
  );
}

/** The text without its blanks. */
export function bareText(text: string): string {
  let bare = '';
  let from = 0;
  for (let at = 0; at < text.length; at++) {
    if (!isBlankUnit(text.charCodeAt(at))) continue;
    bare += text.slice(from, at);
    from = at + 1;
  }
  return from === 0 ? text : bare + text.slice(from);
}

/** How many letters (non-blank units) stand before the position. */
export function bareOffset(text: string, position: number): number {
  let count = 0;
  const end = Math.min(position, text.length);
  for (let at = 0; at < end; at++) if (!isBlankUnit(text.charCodeAt(at))) count++;
  return count;
}

function wordLetters(words: readonly Word[]): string {
  let letters = '';
  for (const word of words) letters += bareText(word.text);
  return letters;
}

/**
 * True while the segment's words spell its text. Asked for every segment of every export, so it
 * walks both side by side instead of building the two letter strings.
 */
export function wordsConsistent(segment: Segment): boolean {
  const words = segment.words;
  if (words === undefined || words.length === 0) return false;
  const text = segment.text;
  let at = 0;
  for (const word of words) {
    const letters = word.text;
    for (let index = 0; index < letters.length; index++) {
      const unit = letters.charCodeAt(index);
      if (isBlankUnit(unit)) continue;
      while (at < text.length && isBlankUnit(text.charCodeAt(at))) at++;
      if (at === text.length || text.charCodeAt(at) !== unit) return false;
      at++;
    }
  }
  while (at < text.length && isBlankUnit(text.charCodeAt(at))) at++;
  return at === text.length;
}

/** A copy of the segment with these words, or without the field when there are none. */
export function withWords(segment: Segment, words: Word[] | undefined): Segment {
  if (words === segment.words) return segment;
  const { words: _old, ...rest } = segment;
  return words !== undefined && words.length > 0 ? { ...rest, words } : rest;
}

/**
 * Divides trusted words at a letter offset. A word cut in two gives each side its letters and a
 * share of its time in proportion to them.
 */
export function splitWords(words: readonly Word[], offset: number): [Word[], Word[]] {
  const left: Word[] = [];
  const right: Word[] = [];
  let seen = 0;
  for (const word of words) {
    const letters = bareText(word.text);
    const from = seen;
    seen += letters.length;
    if (seen <= offset) left.push(word);
    else if (from >= offset) right.push(word);
    else {
      const cut = offset - from;
      const time = word.start + ((word.end - word.start) * cut) / letters.length;
      left.push({ start: word.start, end: time, text: letters.slice(0, cut) });
      right.push({ start: time, end: word.end, text: letters.slice(cut) });
    }
  }
  return [left, right];
}

/** The new text's words (blank-separated runs) cut to the letters [from, to). */
function lettersAsWords(text: string, from: number, to: number): string[] {
  const pieces: string[] = [];
  let seen = 0;
  let current = '';
  for (let at = 0; at < text.length && seen < to; at++) {
    if (isBlankUnit(text.charCodeAt(at))) {
      if (current !== '') pieces.push(current);
      current = '';
      continue;
    }
    if (seen >= from) current += text[at];
    seen++;
  }
  if (current !== '') pieces.push(current);
  return pieces;
}

/**
 * The words for a segment whose text was typed over: the same list when it still spells the text,
 * else the unchanged words with their times and the changed stretch interpolated between them;
 * undefined when the old words were not trusted or no letters are left.
 */
export function retimeWords(segment: Segment, text: string): Word[] | undefined {
  const words = segment.words;
  if (!words || words.length === 0) return undefined;
  const before = wordLetters(words);
  if (before !== bareText(segment.text)) return undefined;
  const after = bareText(text);
  if (after === before) return words;
  if (after === '') return undefined;

  // Keep whole words from both ends while their letters still stand there in the new text.
  const letters = words.map((word) => bareText(word.text));
  let keptLeft = 0;
  let leftLetters = 0;
  while (keptLeft < words.length && after.startsWith(letters[keptLeft], leftLetters)) {
    leftLetters += letters[keptLeft].length;
    keptLeft++;
  }
  let firstRight = words.length;
  let rightLetters = 0;
  while (firstRight > keptLeft) {
    const candidate = letters[firstRight - 1];
    const at = after.length - rightLetters - candidate.length;
    if (at < leftLetters || !after.startsWith(candidate, at)) break;
    rightLetters += candidate.length;
    firstRight--;
  }

  const from = leftLetters;
  const to = after.length - rightLetters;
  const middle = lettersAsWords(text, from, to);
  // Changed words take the time of the words they replace; inserted ones the pause they fill.
  const replaced = keptLeft < firstRight;
  const gapStart = replaced ? words[keptLeft].start : keptLeft > 0 ? words[keptLeft - 1].end : segment.start;
  const until = replaced ? words[firstRight - 1].end : firstRight < words.length ? words[firstRight].start : segment.end;
  const gapEnd = Math.max(gapStart, until);
  const total = Math.max(1, to - from);
  let at = gapStart;
  const fresh = middle.map((piece, index) => {
    const end = index === middle.length - 1 ? gapEnd : at + ((gapEnd - gapStart) * piece.length) / total;
    const word = { start: at, end, text: piece };
    at = end;
    return word;
  });
  return [...words.slice(0, keptLeft), ...fresh, ...words.slice(firstRight)];
}
