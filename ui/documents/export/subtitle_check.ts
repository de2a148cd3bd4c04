/**
 * Which segments' cues would break the subtitle rules, for the editor's subtitle check. The cues are
 * laid out and timed as the export does it (so a cue that the export lengthens to be readable, or
 * whose words it spreads anew, is not flagged); each segment is laid out once and kept while the
 * segment keeps its identity and the room after it, so after an edit only the touched segments (and
 * a neighbour whose room the edit changed) are laid out again.
 */
import type { Segment } from '../transcript';
import { fillCues, type CueLayout, type CueRules, type SegmentCues } from './cue_layout';
import { firstStart, settleCues, settledLayouts } from './cue_spread';
import { timeCues, type Cue } from './cues';

export interface CueProblem {
  /** Too fast to read, a line too long (a word wider than a line), on screen too briefly. */
  kind: 'fast' | 'long' | 'short';
  /** Characters per second for "fast", characters of the longest line for "long", seconds (tenths) for "short". */
  value: number;
}

/** How far a cue is past its limit, to pick the worst problem of a segment. */
interface Found extends CueProblem {
  severity: number;
}

function problemOf(cue: Cue, rules: CueRules): Found | null {
  const seconds = cue.shownUntil - cue.shownFrom;
  const found: Found[] = [];
  const cps = cue.characters / Math.max(0.001, seconds);
  if (cps > rules.maxCharsPerSecond + 0.5) found.push({ kind: 'fast', value: Math.round(cps), severity: cps / rules.maxCharsPerSecond });
  // The cues never outlast the maximum; what can still be too long is a line holding one long word.
  const widest = Math.max(...cue.lines.map((line) => line.reduce((width, token, index) => width + token.width + (index > 0 && token.spaced ? 1 : 0), 0)));
  if (widest > rules.maxLineWidth) found.push({ kind: 'long', value: widest, severity: widest / rules.maxLineWidth });
  if (seconds < rules.minDuration - 0.0005) found.push({ kind: 'short', value: Math.round(seconds * 10) / 10, severity: rules.minDuration / Math.max(0.001, seconds) });
  return found.reduce<Found | null>((worst, next) => (worst === null || next.severity > worst.severity ? next : worst), null);
}

/**
 * What the check keeps of a segment: when its first word starts, and its cues' layouts as settled
 * for the room after it. Its words are kept only until they are first settled: a segment whose room
 * changes (its neighbour was edited) is cut again, which is rare, while holding every segment's words
 * would weigh on every check.
 */
interface KeptCues {
  segment: Segment;
  firstStart: number | undefined;
  filled: SegmentCues | undefined;
  /** The room after it that `layouts` were settled for (NaN before they are). */
  settledUntil: number;
  settledAtAudioEnd: boolean;
  layouts: readonly CueLayout[];
}

export class SubtitleCheck {
  private readonly kept = new WeakMap<Segment, KeptCues>();

  constructor(readonly rules: CueRules) {}

  private keptOf(segment: Segment): KeptCues {
    let kept = this.kept.get(segment);
    if (kept === undefined) {
      const filled = fillCues(segment, this.rules);
      kept = { segment, firstStart: firstStart(filled), filled, settledUntil: NaN, settledAtAudioEnd: false, layouts: [] };
      this.kept.set(segment, kept);
    }
    return kept;
  }

  /** Looked up one at a time, so that a segment's words, once settled, need not wait for the rest. */
  private *keptAll(segments: readonly Segment[]): Generator<KeptCues> {
    for (const segment of segments) yield this.keptOf(segment);
  }

  private settled(kept: KeptCues, until: number, audioEnd: boolean): readonly CueLayout[] {
    if (kept.settledUntil !== until || kept.settledAtAudioEnd !== audioEnd) {
      kept.layouts = settleCues(kept.filled ?? fillCues(kept.segment, this.rules), until, audioEnd).layouts;
      kept.settledUntil = until;
      kept.settledAtAudioEnd = audioEnd;
      kept.filled = undefined;
    }
    return kept.layouts;
  }

  /** The worst problem of each segment that has one, by segment id. */
  problems(segments: readonly Segment[], duration: number): Map<string, CueProblem> {
    const laidOut: CueLayout[] = [];
    const settled = settledLayouts(this.keptAll(segments), (each) => each.firstStart, (each, until, audioEnd) => this.settled(each, until, audioEnd), this.rules, duration);
    for (const layouts of settled) for (const layout of layouts) laidOut.push(layout);
    const worst = new Map<string, Found>();
    for (const cue of timeCues(laidOut, this.rules, duration)) {
      const found = problemOf(cue, this.rules);
      if (!found) continue;
      const before = worst.get(cue.segment.id);
      if (!before || found.severity > before.severity) worst.set(cue.segment.id, found);
    }
    const problems = new Map<string, CueProblem>();
    for (const [id, { kind, value }] of worst) problems.set(id, { kind, value });
    return problems;
  }
}

/** The new problems, reusing the old objects where nothing changed, so unchanged rows are not redrawn. */
export function keepSameProblems(next: Map<string, CueProblem>, previous: ReadonlyMap<string, CueProblem> | null): Map<string, CueProblem> {
  if (!previous) return next;
  for (const [id, problem] of next) {
    const old = previous.get(id);
    if (old && old.kind === problem.kind && old.value === problem.value) next.set(id, old);
  }
  return next;
}
