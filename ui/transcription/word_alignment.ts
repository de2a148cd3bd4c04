/**
 * Word timings from a service, fitted onto the segment text the service also gave. Services list
 * words without punctuation (OpenAI, Groq) or with it (Deepgram, AssemblyAI); either way each word's
 * letters are found in order in the text, and the punctuation between them joins the word before it
 * (an opening quote or bracket, the word after it). The result spells the text exactly, so the editor
 * and the exports can trust it; when the letters do not line up, the segment gets no words.
 */
import { bareText, type Segment, type Word } from '../documents';

/** A word as a service reports it, times in seconds. */
export interface TimedWord {
  start: number;
  end: number;
  text: string;
}

const LETTER = /[\p{L}\p{N}]/u;
const OPENING = new Set([...'"\'“‘«‹([{¿¡「『（【']);

/** A straight quote closes the one the previous word opened; any other opening mark opens. */
function opens(char: string, before: string): boolean {
  if (!OPENING.has(char)) return false;
  if (char !== '"' && char !== "'") return true;
  return before.split(char).length % 2 === 1;
}

function key(text: string): string {
  let letters = '';
  for (const char of text.toLowerCase()) if (LETTER.test(char)) letters += char;
  return letters;
}

export function alignWords(text: string, timed: readonly TimedWord[]): Word[] | undefined {
  const chars = [...bareText(text)];
  const words: Word[] = [];
  let at = 0;
  for (const word of timed) {
    const wanted = key(word.text);
    if (wanted === '') continue;
    const begin = at;
    let matched = 0;
    let firstLetter = -1;
    while (at < chars.length && matched < wanted.length) {
      const letters = key(chars[at]);
      if (letters === '') {
        at++;
        continue;
      }
      if (!wanted.startsWith(letters, matched)) return undefined;
      if (firstLetter < 0) firstLetter = at;
      matched += letters.length;
      at++;
    }
    if (matched < wanted.length) return undefined;
    // Punctuation before the first letter closes the previous word, unless it opens this one.
    let split = begin;
    if (words.length > 0) {
      const previous = words[words.length - 1].text;
      while (split < firstLetter && !opens(chars[split], previous + chars.slice(begin, split).join(''))) split++;
      words[words.length - 1].text += chars.slice(begin, split).join('');
    } else {
      split = 0;
    }
    words.push({ start: word.start, end: Math.max(word.start, word.end), text: chars.slice(split, at).join('') });
  }
  const rest = chars.slice(at);
  if (words.length === 0 || rest.some((char) => key(char) !== '')) return undefined;
  words[words.length - 1].text += rest.join('');
  return words;
}

/** Scripts written without blanks between words: there a token cannot be told to continue a word. */
const UNSPACED = /[\p{Script=Han}\p{Script=Hiragana}\p{Script=Katakana}\p{Script=Thai}\p{Script=Lao}\p{Script=Khmer}\p{Script=Myanmar}\p{Script=Tibetan}]/u;

function continuesWord(before: string, piece: string): boolean {
  const last = [...before].at(-1) ?? '';
  const first = [...piece][0] ?? '';
  return LETTER.test(last) && LETTER.test(first) && !UNSPACED.test(last) && !UNSPACED.test(first);
}

/**
 * Whisper's tokens made into words. whisper.cpp's server lists each token of a segment as a word:
 * a word's first token leads with a blank, and the tokens after it follow without one (" commit",
 * "tee"). In such a list, recognised by its blanks, a token that goes on letter to letter joins the
 * word before it, its end time with it; a list of whole words is left as it is.
 */
export function joinWordPieces(timed: readonly TimedWord[]): TimedWord[] {
  if (!timed.some((word) => /^\s/.test(word.text))) return [...timed];
  const joined: TimedWord[] = [];
  for (const word of timed) {
    const previous = joined.at(-1);
    if (previous && continuesWord(previous.text, word.text)) {
      joined[joined.length - 1] = { start: previous.start, end: Math.max(previous.end, word.end), text: previous.text + word.text };
    } else {
      joined.push({ ...word });
    }
  }
  return joined;
}

/** The segment with its words fitted on, or as it is when they do not fit. */
export function withAlignedWords(segment: Segment, timed: readonly TimedWord[]): Segment {
  const words = alignWords(segment.text, timed);
  return words ? { ...segment, words } : segment;
}

/**
 * Words of one answer given for the whole answer (not per segment) handed to the segments they fall
 * in, by the middle of each word, in order.
 */
export function wordsBySegment(segments: readonly Segment[], timed: readonly TimedWord[]): Segment[] {
  let next = 0;
  return segments.map((segment, index) => {
    const mine: TimedWord[] = [];
    const last = index === segments.length - 1;
    while (next < timed.length && (last || (timed[next].start + timed[next].end) / 2 < segment.end)) mine.push(timed[next++]);
    return mine.length > 0 ? withAlignedWords(segment, mine) : segment;
  });
}
