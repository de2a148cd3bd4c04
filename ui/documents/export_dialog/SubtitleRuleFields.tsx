import { useId } from 'react';
import { settingsStore, type Settings } from '../../core/settings';
import { useStore } from '../../core/use_store';
import { useTranslate } from '../../core/use_translate';
import { CUE_RULE_SETTINGS } from '../export/subtitle_settings';
import type { ExportFormatId } from '../export/formats';

type RuleKey = (typeof CUE_RULE_SETTINGS)[number]['key'];

const LABEL_KEYS: Record<RuleKey, string> = {
  subtitleLineWidth: 'export.lineWidth',
  subtitleLines: 'export.cueLines',
  subtitleMaxSeconds: 'export.cueMax',
  subtitleMinSeconds: 'export.cueMin',
  subtitleGapMs: 'export.cueGap',
  subtitleCps: 'export.cueCps',
};

/** Steps the number fields move by: whole columns and lines, tenths of seconds. */
const STEPS: Record<RuleKey, number> = {
  subtitleLineWidth: 1,
  subtitleLines: 1,
  subtitleMaxSeconds: 0.5,
  subtitleMinSeconds: 0.1,
  subtitleGapMs: 10,
  subtitleCps: 1,
};

const store = (patch: Partial<Settings>) => settingsStore.getState().set(patch);

function RuleField({ setting, min, max, disabled }: { setting: RuleKey; min: number; max: number; disabled: boolean }) {
  const t = useTranslate();
  const id = useId();
  const value = useStore(settingsStore, (state) => state.s[setting]);
  return (
    <div className="cue-rule">
      <label htmlFor={id}>{t(LABEL_KEYS[setting])}</label>
      <input
        id={id}
        type="number"
        inputMode="decimal"
        min={min}
        max={max}
        step={STEPS[setting]}
        value={String(value)}
        disabled={disabled}
        onChange={(event) => {
          // A field being emptied or typed into stays as typed; only numbers are stored.
          const number = event.target.valueAsNumber;
          if (Number.isFinite(number)) store({ [setting]: number } as Partial<Settings>);
        }}
      />
    </div>
  );
}

/**
 * The cue rules of the SubRip and WebVTT exports: one line per cue as before, or the rules with their
 * figures; and karaoke timestamps, which only WebVTT can carry.
 */
export function SubtitleRuleFields({ format }: { format: ExportFormatId }) {
  const t = useTranslate();
  const oneLine = useStore(settingsStore, (state) => state.s.subtitleOneLine);
  const karaoke = useStore(settingsStore, (state) => state.s.subtitleKaraoke);
  const karaokePossible = format === 'vtt' && !oneLine;
  return (
    <fieldset className="cue-rules">
      <legend>{t('export.cueRules')}</legend>
      <label className="export-option">
        <input type="checkbox" checked={oneLine} onChange={(event) => store({ subtitleOneLine: event.target.checked })} />
        {t('export.oneLine')}
      </label>
      <div className="cue-rule-grid">
        {CUE_RULE_SETTINGS.map(({ key, min, max }) => (
          <RuleField key={key} setting={key} min={min} max={max} disabled={oneLine} />
        ))}
      </div>
      <label className={karaokePossible ? 'export-option' : 'export-option disabled'} title={format === 'srt' ? t('export.karaokeSrt') : undefined}>
        <input
          type="checkbox"
          checked={karaokePossible && karaoke}
          disabled={!karaokePossible}
          onChange={(event) => store({ subtitleKaraoke: event.target.checked })}
        />
        {t('export.karaoke')}
      </label>
      {format === 'srt' && <p className="export-hint">{t('export.karaokeSrt')}</p>}
    </fieldset>
  );
}
