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
import { wordsConsistent } from '../words';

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

/** Closing quotes and brackets that may follow the punctuation ending a sentence or clause. */
const TRAILING = new Set([...'"\'”’)]」』）'].map((char) => char.charCodeAt(0)));
const SENTENCE_MARKS = new Set([...'.!?。！？…'].map((char) => char.charCodeAt(0)));
const CLAUSE_MARKS = new Set([...',;:、，；：—'].map((char) => char.charCodeAt(0)));

/** Looks at the token's last characters only: this runs for every word of every export. */
function stopOf(text: string): CueToken['stop'] {
  let at = text.length - 1;
  while (at > 0 && TRAILING.has(text.charCodeAt(at))) at--;
  const last = text.charCodeAt(at);
  if (SENTENCE_MARKS.has(last)) return 'sentence';
  return CLAUSE_MARKS.has(last) ? 'clause' : null;
}

function isBlank(unit: number): boolean {
  return unit === 0x20 || (unit >= 0x09 && unit <= 0x0d) || unit === 0xa0 || unit === 0x3000 || unit === 0x2028 || unit === 0x2029 || (unit >= 0x2000 && unit <= 0x200a) || unit === 0x202f || unit === 0x205f || unit === 0x1680 || unit === 0xfeff;
}

/** The blank-separated runs of a text, each cut further between unspaced characters. */
export function tokenTexts(text: string): { text: string; spaced: boolean }[] {
  const tokens: { text: string; spaced: boolean }[] = [];
  eachTokenText(text, (token, spaced) => tokens.push({ text: token, spaced }));
  return tokens;
}

/** Hands each token's text to `take`, with whether a blank stands before it. */
function eachTokenText(text: string, take: (token: string, spaced: boolean) => void): void {
  let count = 0;
  let spaced = false;
  let at = 0;
  while (at < text.length) {
    if (isBlank(text.charCodeAt(at))) {
      spaced = count > 0;
      at++;
      continue;
    }
    let from = at;
    let previous = -1;
    while (at < text.length && !isBlank(text.charCodeAt(at))) {
      let code = text.charCodeAt(at);
      if (code >= 0xd800 && code <= 0xdbff) code = text.codePointAt(at)!;
      const size = code > 0xffff ? 2 : 1;
      // Spaced scripts never break inside a run: the characters are looked at only around unspaced ones.
      if (at > from && previous >= 0 && (isUnspaced(code) || isUnspaced(previous))) {
        const breakable = !NO_BREAK_BEFORE.has(String.fromCodePoint(code)) && !NO_BREAK_AFTER.has(String.fromCodePoint(previous));
        if (breakable) {
          take(text.slice(from, at), spaced);
          count++;
          spaced = false;
          from = at;
        }
      }
      previous = code;
      at += size;
    }
    take(text.slice(from, at), spaced);
    count++;
    spaced = false;
  }
}

/** A stretch of letters that shares one timing: a word, a joined piece or the whole segment. */
interface TimedText {
  start: number;
  end: number;
  text: string;
}

function timedSpans(segment: Segment): readonly TimedText[] {
  if (wordsConsistent(segment)) return segment.words!;
  if (partsConsistent(segment)) return segment.parts!;
  return [segment];
}

/** Letters (non-blank units) of a text, counted without copying it. */
function letterCount(text: string): number {
  let count = 0;
  for (let at = 0; at < text.length; at++) if (!isBlank(text.charCodeAt(at))) count++;
  return count;
}

/** Walks letter offsets in order and tells when each letter begins and ends. */
class LetterClock {
  private span = 0;
  private spanFrom = 0;
  private letters: number;
  constructor(private readonly spans: readonly TimedText[]) {
    this.letters = letterCount(spans[0].text);
  }

  /** The time at a letter boundary; `ending` picks the span the previous letter belongs to. */
  at(offset: number, ending: boolean): number {
    const spans = this.spans;
    while (this.span < spans.length - 1 && (ending ? offset > this.spanFrom + this.letters : offset >= this.spanFrom + this.letters)) {
      this.spanFrom += this.letters;
      this.span++;
      this.letters = letterCount(spans[this.span].text);
    }
    const span = spans[this.span];
    if (this.letters === 0) return span.start;
    const share = Math.min(1, Math.max(0, (offset - this.spanFrom) / this.letters));
    return span.start + (span.end - span.start) * share;
  }
}

/** The segment's text as timed tokens; none for a blank text. */
export function cueTokens(segment: Segment): CueToken[] {
  const tokens: CueToken[] = [];
  let clock: LetterClock | undefined;
  let letters = 0;
  eachTokenText(segment.text, (text, spaced) => {
    clock ??= new LetterClock(timedSpans(segment));
    const start = clock.at(letters, false);
    letters += text.length;
    const end = clock.at(letters, true);
    tokens.push({ text, start, end, width: displayWidth(text), spaced, stop: stopOf(text) });
  });
  return tokens;
}
