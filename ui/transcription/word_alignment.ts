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
