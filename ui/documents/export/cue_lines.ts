/**
 * Breaking a cue's tokens into lines: as few lines as the width allows, as even as possible, never a
 * lone word on a line when a better break exists, and preferably after punctuation.
 */
import type { CueToken } from './cue_tokens';

/** Widths of tokens[from, to) on one line: the tokens plus one column for each blank between them. */
export class LineMeasure {
  private readonly prefix: number[];
  constructor(private readonly tokens: readonly CueToken[]) {
    this.prefix = [0];
    tokens.forEach((token, index) => this.prefix.push(this.prefix[index] + token.width + (token.spaced ? 1 : 0)));
  }

  width(from: number, to: number): number {
    const blankBefore = this.tokens[from].spaced ? 1 : 0;
    return this.prefix[to] - this.prefix[from] - blankBefore;
  }

  /**
   * How many lines tokens[from, to) need at least, filling each line in turn; `lead` columns stand
   * before the first line (a speaker's name). A token wider than a line takes a line of its own.
   */
  linesNeeded(from: number, to: number, maxWidth: number, lead: number): number {
    let lines = 1;
    let lineFrom = from;
    for (let at = from + 1; at < to; at++) {
      if (this.width(lineFrom, at + 1) + (lines === 1 ? lead : 0) > maxWidth) {
        lines++;
        lineFrom = at;
      }
    }
    return lines;
  }
}

/** Columns of imbalance that a break after punctuation is worth. */
const PUNCTUATION_BONUS = 6;

/**
 * The indexes (into tokens[from, to)) where new lines start, for at most `maxLines` lines. Of the
 * breaks that keep every line within the width, the one with the most even lines wins; a one-word
 * line costs as much as a very uneven break, so it is chosen only when nothing else fits.
 */
export function breakLines(measure: LineMeasure, tokens: readonly CueToken[], from: number, to: number, maxWidth: number, maxLines: number, lead: number): number[] {
  const needed = measure.linesNeeded(from, to, maxWidth, lead);
  if (needed <= 1) return [];
  if (needed > maxLines) return greedyBreaks(measure, from, to, maxWidth, lead);
  const lines = needed;
  const average = (measure.width(from, to) + lead) / lines;
  const count = to - from;
  const breakCost = (k: number, i: number, j: number, totalLines: number): number => {
    const width = measure.width(from + j, from + i) + (k === 1 ? lead : 0);
    if (width > maxWidth && i - j > 1) return Infinity;
    let cost = (width - average) ** 2;
    if (i - j === 1 && count > totalLines) cost += maxWidth * maxWidth;
    if (i < count && tokens[from + i - 1].stop !== null) cost -= PUNCTUATION_BONUS * PUNCTUATION_BONUS;
    // Between two equal choices the shorter upper line reads better (the eye drops to the longer).
    if (i < count && k < totalLines && width > average) cost += 1;
    return cost;
  };
  if (lines === 2) {
    // The usual case, two lines: every break tried once, without the table.
    let best = Infinity;
    let chosen = -1;
    for (let j = 1; j < count; j++) {
      const total = breakCost(1, j, 0, 2) + breakCost(2, count, j, 2);
      if (total < best) {
        best = total;
        chosen = j;
      }
    }
    return chosen < 0 ? greedyBreaks(measure, from, to, maxWidth, lead) : [from + chosen];
  }
  // best[k][i]: the cost of tokens[from, from+i) in k lines; choice[k][i] where the last line starts.
  const row = count + 1;
  const best = new Float64Array((lines + 1) * row).fill(Infinity);
  const choice = new Int32Array((lines + 1) * row).fill(-1);
  best[0] = 0;
  for (let k = 1; k <= lines; k++) {
    for (let i = 1; i <= count; i++) {
      for (let j = k - 1; j < i; j++) {
        const before = best[(k - 1) * row + j];
        if (before === Infinity) continue;
        const cost = breakCost(k, i, j, lines);
        if (cost === Infinity) continue;
        const total = before + cost;
        if (total < best[k * row + i]) {
          best[k * row + i] = total;
          choice[k * row + i] = j;
        }
      }
    }
  }
  if (best[lines * row + count] === Infinity) return greedyBreaks(measure, from, to, maxWidth, lead);
  const breaks: number[] = [];
  for (let k = lines, i = count; k > 1; k--) {
    i = choice[k * row + i];
    breaks.unshift(from + i);
  }
  return breaks;
}

function greedyBreaks(measure: LineMeasure, from: number, to: number, maxWidth: number, lead: number): number[] {
  const breaks: number[] = [];
  let lineFrom = from;
  for (let at = from + 1; at < to; at++) {
    if (measure.width(lineFrom, at + 1) + (breaks.length === 0 ? lead : 0) > maxWidth) {
      breaks.push(at);
      lineFrom = at;
    }
  }
  return breaks;
}
