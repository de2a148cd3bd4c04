/**
 * A segment as the units a subtitle may break between, each with its width on screen and when it is
 * spoken. Spaced scripts break between words; Chinese and Japanese, written without spaces, between
 * characters, except before closing punctuation and after opening punctuation.
 *
 * Times come from the segment's words when it has trusted ones, else from its joined pieces, else from
 * the segment itself; inside such a span a letter's time is interpolated in proportion to the letters
 * before it, which is the proportional rule the one-line cues use.
 */
import { partsConsistent, type Segment } from '../transcript';
import { bareText, wordsConsistent } from '../words';

export interface CueToken {
  text: string;
  start: number;
  end: number;
  /** Columns on screen: a full-width character takes two, a combining mark or direction mark none. */
  width: number;
  /** Written after a blank (false for the first token and between unspaced characters). */
  spaced: boolean;
  /** Ends a sentence, or a clause (comma and the like): a good place for a cue or line to end. */
  stop: 'sentence' | 'clause' | null;
}

/** Kana, CJK ideographs and their punctuation, the full-width forms: written without spaces. */
export function isWide(code: number): boolean {
  return (
    (code >= 0x1100 && code <= 0x115f) ||
    (code >= 0x2e80 && code <= 0xa4cf) ||
    (code >= 0xac00 && code <= 0xd7a3) ||
    (code >= 0xf900 && code <= 0xfaff) ||
    (code >= 0xfe30 && code <= 0xfe4f) ||
    (code >= 0xff00 && code <= 0xff60) ||
    (code >= 0xffe0 && code <= 0xffe6) ||
    (code >= 0x20000 && code <= 0x3fffd)
  );
}

/** Scripts that break between characters (Hangul is written with spaces, so it is not among them). */
function isUnspaced(code: number): boolean {
  return (
    (code >= 0x2e80 && code <= 0x9fff && !(code >= 0x3130 && code <= 0x318f)) ||
    (code >= 0xf900 && code <= 0xfaff) ||
    (code >= 0xff00 && code <= 0xff60) ||
    (code >= 0x20000 && code <= 0x3fffd)
  );
}

/** Combining marks (Latin, Hebrew points, Arabic harakat) and direction marks take no column. */
function isZeroWidth(code: number): boolean {
  return (
    (code >= 0x0300 && code <= 0x036f) ||
    (code >= 0x0591 && code <= 0x05c7 && code !== 0x05be && code !== 0x05c0 && code !== 0x05c3 && code !== 0x05c6) ||
    (code >= 0x0610 && code <= 0x061a) ||
    (code >= 0x064b && code <= 0x065f) ||
    code === 0x0670 ||
    (code >= 0x06d6 && code <= 0x06ed) ||
    (code >= 0x200b && code <= 0x200f) ||
    (code >= 0x202a && code <= 0x202e) ||
    (code >= 0x2066 && code <= 0x2069) ||
    code === 0xfeff
  );
}

/** The columns a text takes on screen. */
export function displayWidth(text: string): number {
  let width = 0;
  for (let at = 0; at < text.length; at++) {
    let code = text.charCodeAt(at);
    if (code >= 0xd800 && code <= 0xdbff && at + 1 < text.length) code = text.codePointAt(at++)!;
    if (code < 0x300) width += 1;
    else if (isZeroWidth(code)) continue;
    else width += isWide(code) ? 2 : 1;
  }
  return width;
}

/** Closing punctuation may not begin a line; opening punctuation may not end one. */
const NO_BREAK_BEFORE = new Set([...'、。，．：；？！）」』】〕〉》〗〙〟ー゛゜ぁぃぅぇぉっゃゅょゎァィゥェォッャュョヮヵヶ…‥・,.:;?!)]}%’”']);
const NO_BREAK_AFTER = new Set([...'（「『【〔〈《〖〘〝([{‘“']);

const SENTENCE_END = /[.!?。！？…]["'”’)\]」』）]*$/;
const CLAUSE_END = /[,;:、，；：—]["'”’)\]」』）]*$/;

function stopOf(text: string): CueToken['stop'] {
  if (SENTENCE_END.test(text)) return 'sentence';
  return CLAUSE_END.test(text) ? 'clause' : null;
}

function isBlank(unit: number): boolean {
  return unit === 0x20 || (unit >= 0x09 && unit <= 0x0d) || unit === 0xa0 || unit === 0x3000 || unit === 0x2028 || unit === 0x2029 || (unit >= 0x2000 && unit <= 0x200a) || unit === 0x202f || unit === 0x205f || unit === 0x1680 || unit === 0xfeff;
}

/** The blank-separated runs of a text, each cut further between unspaced characters. */
export function tokenTexts(text: string): { text: string; spaced: boolean }[] {
  const tokens: { text: string; spaced: boolean }[] = [];
  let spaced = false;
  let at = 0;
  while (at < text.length) {
    if (isBlank(text.charCodeAt(at))) {
      spaced = tokens.length > 0;
      at++;
      continue;
    }
    let from = at;
    let previous = -1;
    while (at < text.length && !isBlank(text.charCodeAt(at))) {
      const code = text.codePointAt(at)!;
      const size = code > 0xffff ? 2 : 1;
      const char = text.slice(at, at + size);
      if (at > from && previous >= 0) {
        const prevChar = String.fromCodePoint(previous);
        const breakable = (isUnspaced(code) || isUnspaced(previous)) && !NO_BREAK_BEFORE.has(char) && !NO_BREAK_AFTER.has(prevChar);
        if (breakable) {
          tokens.push({ text: text.slice(from, at), spaced });
          spaced = false;
          from = at;
        }
      }
      previous = code;
      at += size;
    }
    tokens.push({ text: text.slice(from, at), spaced });
    spaced = false;
  }
  return tokens;
}

/** A stretch of letters that shares one timing: a word, a joined piece or the whole segment. */
interface TimedSpan {
  start: number;
  end: number;
  letters: number;
}

function timedSpans(segment: Segment): TimedSpan[] {
  const from = (list: readonly { start: number; end: number; text: string }[]) =>
    list.map((item) => ({ start: item.start, end: item.end, letters: bareText(item.text).length }));
  if (wordsConsistent(segment)) return from(segment.words!);
  if (partsConsistent(segment)) return from(segment.parts!);
  return [{ start: segment.start, end: segment.end, letters: bareText(segment.text).length }];
}

/** Walks letter offsets in order and tells when each letter begins and ends. */
class LetterClock {
  private span = 0;
  private spanFrom = 0;
  constructor(private readonly spans: TimedSpan[]) {}

  /** The time at a letter boundary; `ending` picks the span the previous letter belongs to. */
  at(offset: number, ending: boolean): number {
    const spans = this.spans;
    while (this.span < spans.length - 1 && (ending ? offset > this.spanFrom + spans[this.span].letters : offset >= this.spanFrom + spans[this.span].letters)) {
      this.spanFrom += spans[this.span].letters;
      this.span++;
    }
    const span = spans[this.span];
    if (span.letters === 0) return span.start;
    const share = Math.min(1, Math.max(0, (offset - this.spanFrom) / span.letters));
    return span.start + (span.end - span.start) * share;
  }
}

/** The segment's text as timed tokens; none for a blank text. */
export function cueTokens(segment: Segment): CueToken[] {
  const texts = tokenTexts(segment.text);
  if (texts.length === 0) return [];
  const clock = new LetterClock(timedSpans(segment));
  let letters = 0;
  return texts.map(({ text, spaced }) => {
    const start = clock.at(letters, false);
    letters += text.length;
    const end = clock.at(letters, true);
    return { text, start, end, width: displayWidth(text), spaced, stop: stopOf(text) };
  });
}
