/** The cue rules and karaoke choice as the settings hold them, read with sane bounds. */
import type { Settings } from '../../core/settings';
import { DEFAULT_CUE_RULES, type CueRules } from './cues';
import type { ExportFormatId, SubtitleLayout } from './formats';

/** Each rule's setting, the range it is held to and the unit the setting counts in (seconds = 1). */
export const CUE_RULE_SETTINGS = [
  { rule: 'maxLineWidth', key: 'subtitleLineWidth', min: 10, max: 120, scale: 1 },
  { rule: 'maxLines', key: 'subtitleLines', min: 1, max: 4, scale: 1 },
  { rule: 'maxDuration', key: 'subtitleMaxSeconds', min: 1, max: 30, scale: 1 },
  { rule: 'minDuration', key: 'subtitleMinSeconds', min: 0, max: 10, scale: 1 },
  { rule: 'minGap', key: 'subtitleGapMs', min: 0, max: 2000, scale: 1000 },
  { rule: 'maxCharsPerSecond', key: 'subtitleCps', min: 5, max: 60, scale: 1 },
] as const satisfies readonly { rule: keyof CueRules; key: keyof Settings; min: number; max: number; scale: number }[];

/** A stored value held to its range; a value that is no number gives the default. */
function bounded(value: unknown, min: number, max: number, fallback: number): number {
  const number = typeof value === 'number' ? value : Number(value);
  if (!Number.isFinite(number)) return fallback;
  return Math.min(max, Math.max(min, number));
}

export function cueRulesOf(settings: Settings): CueRules {
  const rules = { ...DEFAULT_CUE_RULES };
  for (const { rule, key, min, max, scale } of CUE_RULE_SETTINGS) {
    rules[rule] = bounded(settings[key], min, max, DEFAULT_CUE_RULES[rule] * scale) / scale;
  }
  rules.maxLines = Math.round(rules.maxLines);
  if (rules.minDuration > rules.maxDuration) rules.minDuration = rules.maxDuration;
  return rules;
}

/** The cue layout an export of this format takes: none (one line per cue) when the rules are off. */
export function subtitleLayoutOf(settings: Settings, format: ExportFormatId): SubtitleLayout | undefined {
  if ((format !== 'srt' && format !== 'vtt') || settings.subtitleOneLine) return undefined;
  return { rules: cueRulesOf(settings), karaoke: format === 'vtt' && settings.subtitleKaraoke };
}
