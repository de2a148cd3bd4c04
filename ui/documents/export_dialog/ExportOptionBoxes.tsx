import { settingOf, settingsStore, type Settings } from '../../core/settings';
import { useStore } from '../../core/use_store';
import { useTranslate } from '../../core/use_translate';
import type { ExportFormat } from '../export/formats';

type OptionKey = 'exportTimestamps' | 'exportSpeakers' | 'exportParagraphs';

function OptionBox({ setting, label, forced }: { setting: OptionKey; label: string; forced?: boolean }) {
  const stored = useStore(settingsStore, (state) => settingOf(state.s, setting));
  // A forced box shows its fixed state; the stored choice is kept for the formats that use it.
  const checked = forced ?? stored;
  return (
    <label className={forced === undefined ? 'export-option' : 'export-option disabled'}>
      <input
        type="checkbox"
        checked={checked}
        disabled={forced !== undefined}
        onChange={(event) => settingsStore.getState().set({ [setting]: event.target.checked } as Partial<Settings>)}
      />
      {label}
    </label>
  );
}

/** Timestamps, speaker names and paragraphs; subtitles always carry times, names need speakers. */
export function ExportOptionBoxes({ format, speakers }: { format: ExportFormat; speakers: boolean }) {
  const t = useTranslate();
  const subtitles = format.id === 'srt' || format.id === 'vtt';
  return (
    <div className="export-options">
      <OptionBox setting="exportTimestamps" label={t('export.timestamps')} forced={subtitles ? true : undefined} />
      <OptionBox setting="exportSpeakers" label={t('export.speakers')} forced={speakers ? undefined : false} />
      <OptionBox setting="exportParagraphs" label={t('export.paragraphs')} />
    </div>
  );
}
