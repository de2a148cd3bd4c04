/**
 * Filling each cue as far as it goes can leave a cue too short to read: a last word alone with the
 * next speaker right after it, or a short sentence cut off before a long one. Such a segment's words
 * are spread over its cues anew, the whole segment at once, so that every cue can stay on screen for
 * the minimum wherever any arrangement allows it.
 */
import { SegmentCues, toMillis, type CueLayout, type CueRules, type SegmentWords } from './cue_layout';

/**
 * What ending a cue with a sentence or a clause is worth, in the squared columns that evenness is
 * counted in: for it, two cues may differ in width by some 17 columns more (sentence) or 11 (clause).
 */
const SENTENCE_BONUS = 12 * 12;
const CLAUSE_BONUS = 8 * 8;

/**
 * How long a segment's last cue may stay when it starts at `start` (milliseconds). The room after a
 * segment, `until`, ends the minimum gap before the next segment's first word, or for the last
 * segment (`audioEnd`) at the end of the audio (0 when unknown), which bounds only a cue that starts
 * before it, as the cues' timing has it.
 */
function lastCueRoom(until: number, audioEnd: boolean, start: number): number {
  return audioEnd && until <= start ? Infinity : until;
}

/**
 * A segment's cues spread anew so that every one can stay on screen for the minimum: in as few cues
 * as that allows, then with the most even ones, ending at a sentence or clause where that costs
 * little. Undefined when no arrangement gives every cue the minimum.
 */
function spreadCues(cut: SegmentCues, until: number, audioEnd: boolean): SegmentCues | undefined {
  const words = cut.words;
  const { tokens, measure, rules, lead } = words;
  const count = tokens.length;
  const gap = toMillis(rules.minGap);
  const minimum = toMillis(rules.minDuration);
  const starts = tokens.map((token) => toMillis(token.start));
  // However they are spread, the cues share the time from the first word to the room after the last.
  const fewest = fewestCues(words);
  if (lastCueRoom(until, audioEnd, starts[count - 1]) - starts[0] < fewest * minimum + (fewest - 1) * gap) return undefined;
  // The fewest, then most even, cues for tokens[0, i) (unreachable: Infinity); `cutAt[i]` where the
  // last of them begins. Plain arrays: a segment's are small, and typed ones cost more to make.
  const cues = new Array<number>(count + 1).fill(Infinity);
  const unevenness = new Array<number>(count + 1).fill(0);
  const cutAt = new Array<number>(count + 1).fill(0);
  cues[0] = 0;
  for (let from = 0; from < count; from++) {
    if (cues[from] === Infinity) continue;
    const reach = words.reach(from);
    for (let to = from + 1; to <= reach; to++) {
      if ((to < count ? starts[to] - gap : lastCueRoom(until, audioEnd, starts[from])) - starts[from] < minimum) continue;
      const total = cues[from] + 1;
      const width = measure.width(from, to) + lead;
      const stop = to < count ? tokens[to - 1].stop : null;
      const uneven = unevenness[from] + width * width - (stop === 'sentence' ? SENTENCE_BONUS : stop === 'clause' ? CLAUSE_BONUS : 0);
      if (total < cues[to] || (total === cues[to] && uneven < unevenness[to])) {
        cues[to] = total;
        unevenness[to] = uneven;
        cutAt[to] = from;
      }
    }
  }
  if (cues[count] === Infinity) return undefined;
  const ends: number[] = [];
  for (let to = count; to > 0; to = cutAt[to]) ends.push(to);
  return new SegmentCues(words, ends.reverse());
}

/** The fewest cues a segment's words fit in: each made as long as it can be. */
function fewestCues(words: SegmentWords): number {
  let count = 0;
  for (let from = 0; from < words.tokens.length; from = words.reach(from)) count++;
  return count;
}

/** Whether the cues leave one shorter than the minimum on screen. */
function hasShortCue({ words, ends }: SegmentCues, until: number, audioEnd: boolean): boolean {
  const gap = toMillis(words.rules.minGap);
  const minimum = toMillis(words.rules.minDuration);
  const tokens = words.tokens;
  let start = toMillis(tokens[0].start);
  for (let index = 0; index < ends.length; index++) {
    const next = index + 1 < ends.length ? toMillis(tokens[ends[index]].start) : undefined;
    if ((next !== undefined ? next - gap : lastCueRoom(until, audioEnd, start)) - start < minimum) return true;
    if (next !== undefined) start = next;
  }
  return false;
}

/**
 * The cues a segment keeps, given the room after it: spread anew where they would leave one too
 * short and spreading helps, else as they were. A segment of one cue is kept: splitting it can only
 * make its cues shorter. So is one whose words cannot be spread to give every cue the minimum: its
 * cues stay as filled, and the subtitle check marks the short ones.
 */
export function settleCues(cut: SegmentCues, until: number, audioEnd: boolean): SegmentCues {
  return cut.ends.length > 1 && hasShortCue(cut, until, audioEnd) ? (spreadCues(cut, until, audioEnd) ?? cut) : cut;
}

/** When a segment's first word starts (milliseconds), or undefined when it has none. */
export function firstStart(cut: SegmentCues): number | undefined {
  return cut.ends.length > 0 ? toMillis(cut.words.tokens[0].start) : undefined;
}

/**
 * Every segment's cue layouts, in order, each settled by `settle` against the room after it (the
 * next segment's first word, which no settling moves, or the end of the audio: `duration`, 0 when
 * unknown). Callers answer both questions about an item as suits them, from a cache or afresh;
 * segments without words are passed over. Each item is settled as soon as the next one's first word
 * is known, so that only two are held at a time.
 */
export function* settledLayouts<Item>(
  items: Iterable<Item>,
  firstStartOf: (item: Item) => number | undefined,
  settle: (item: Item, until: number, audioEnd: boolean) => readonly CueLayout[],
  rules: CueRules,
  duration: number,
): Generator<readonly CueLayout[]> {
  const gap = toMillis(rules.minGap);
  let pending: Item | undefined;
  for (const item of items) {
    const start = firstStartOf(item);
    if (start === undefined) continue;
    if (pending !== undefined) yield settle(pending, start - gap, false);
    pending = item;
  }
  if (pending !== undefined) yield settle(pending, toMillis(duration), true);
}
