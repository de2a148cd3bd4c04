import { useMemo } from 'react';
import { languageDisplayName, languageStore } from '../../core/i18n';
import { settingsStore } from '../../core/settings';
import { useStore } from '../../core/use_store';
import { useTranslate } from '../../core/use_translate';
import { AUDIO_LANGUAGES, TASK_LABEL_KEYS, TASKS } from '../../transcription/job';
import { canTranslate, ENGINES } from '../../transcription/engines';
import { taskOf } from '../../documents/transcript';
import { interfaceLanguageChoices } from './language_lists';
import { changeSetting } from './settings_actions';
import { SettingsField, fieldText } from '../../core/widgets/SettingsField';

const THEMES = ['auto', 'light', 'dark'] as const;

/** Interface language, appearance, and what new jobs start with. */
export function GeneralTab() {
  const t = useTranslate();
  const uiLang = useStore(settingsStore, (state) => state.s.uiLang);
  const theme = useStore(settingsStore, (state) => state.s.theme);
  const engine = useStore(settingsStore, (state) => state.s.engine);
  const task = useStore(settingsStore, (state) => state.s.task);
  const audioLang = useStore(settingsStore, (state) => state.s.audioLang);
  const autoStart = useStore(settingsStore, (state) => state.s.autoStart);
  const locales = useStore(languageStore, (state) => state.locales);
  const lang = useStore(languageStore, (state) => state.lang);
  const choices = useMemo(() => interfaceLanguageChoices(locales, lang), [locales, lang]);
  // Named in the UI language; `locales` is a dependency because "Detect automatically" is a text of it.
  const audioLanguages = useMemo(
    () => AUDIO_LANGUAGES.map((code) => ({ code, label: languageDisplayName(code, lang) })),
    [locales, lang],
  );

  return (
    <div className="settings-column">
      <SettingsField label={t('settings.uiLang')}>
        {(id) => (
          <select id={id} className="settings-input" value={fieldText(uiLang)} onChange={(e) => changeSetting({ uiLang: e.target.value })}>
            <option value="">{t('settings.system')}</option>
            {choices.map((choice) => (
              <option key={choice.code} value={choice.code}>
                {choice.label}
              </option>
            ))}
          </select>
        )}
      </SettingsField>

      <SettingsField label={t('settings.theme')}>
        {(id) => (
          <select id={id} className="settings-input" value={fieldText(theme)} onChange={(e) => changeSetting({ theme: e.target.value })}>
            {THEMES.map((value) => (
              <option key={value} value={value}>
                {t(`theme.${value}`)}
              </option>
            ))}
          </select>
        )}
      </SettingsField>

      <SettingsField label={t('settings.defaultEngine')}>
        {(id) => (
          <select id={id} className="settings-input" value={fieldText(engine)} onChange={(e) => changeSetting({ engine: e.target.value })}>
            {ENGINES.map((info) => (
              <option key={info.id} value={info.id}>
                {info.name}
              </option>
            ))}
          </select>
        )}
      </SettingsField>

      {canTranslate(engine) && (
        <SettingsField label={t('settings.defaultTask')}>
          {(id) => (
            <select id={id} className="settings-input" value={taskOf(task)} onChange={(e) => changeSetting({ task: e.target.value })}>
              {TASKS.map((value) => (
                <option key={value} value={value}>
                  {t(TASK_LABEL_KEYS[value])}
                </option>
              ))}
            </select>
          )}
        </SettingsField>
      )}

      <SettingsField label={t('settings.defaultAudioLang')}>
        {(id) => (
          <select id={id} className="settings-input" value={fieldText(audioLang)} onChange={(e) => changeSetting({ audioLang: e.target.value })}>
            {audioLanguages.map(({ code, label }) => (
              <option key={code} value={code}>
                {label}
              </option>
            ))}
          </select>
        )}
      </SettingsField>

      <label className="settings-check">
        <input type="checkbox" checked={autoStart === true} onChange={(e) => changeSetting({ autoStart: e.target.checked })} />
        <span>{t('settings.autoStart')}</span>
      </label>
    </div>
  );
}
