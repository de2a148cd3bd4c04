import { LoaderCircle, PlugZap, Trash2 } from 'lucide-react';
import { useState } from 'react';
import { settingsStore } from '../../core/settings';
import { useStore } from '../../core/use_store';
import { useTranslate } from '../../core/use_translate';
import { SettingsField, fieldText } from '../../core/widgets/SettingsField';
import { changeWebdav, chooseWebdavPreset, clearWebdav, runWebdavTest } from './cloud_tab_actions';
import { WEBDAV_PRESETS, WEBDAV_URL_EXAMPLE } from './providers';

/** The WebDAV account: a preset, its name, address and login, a connection test and removal. */
export function WebDavForm() {
  const t = useTranslate();
  const webdav = useStore(settingsStore, (state) => state.s.webdav);
  const [testing, setTesting] = useState(false);
  const url = fieldText(webdav?.url);
  const user = fieldText(webdav?.user);

  const test = async () => {
    setTesting(true);
    try {
      await runWebdavTest();
    } finally {
      setTesting(false);
    }
  };

  return (
    <>
      <div className="settings-row">
        <SettingsField label={t('cloud.davPreset')}>
          {(id) => (
            // Choosing fills the fields below; the choice itself is not kept, so it always reads "—".
            <select id={id} className="settings-input" value="" onChange={(event) => chooseWebdavPreset(event.target.value)}>
              <option value="">—</option>
              {WEBDAV_PRESETS.map((preset) => (
                <option key={preset.name} value={preset.name}>
                  {preset.name}
                </option>
              ))}
            </select>
          )}
        </SettingsField>
        <SettingsField label={t('cloud.davName')}>
          {(id) => (
            <input
              id={id}
              className="settings-input"
              type="text"
              dir="auto"
              value={fieldText(webdav?.label)}
              placeholder="Nextcloud"
              onChange={(event) => changeWebdav({ label: event.target.value })}
            />
          )}
        </SettingsField>
      </div>
      <SettingsField label={t('cloud.davUrl')}>
        {(id) => (
          <input
            id={id}
            className="settings-input"
            type="text"
            inputMode="url"
            dir="ltr"
            value={url}
            placeholder={WEBDAV_URL_EXAMPLE}
            spellCheck={false}
            autoComplete="off"
            onChange={(event) => changeWebdav({ url: event.target.value.trim() })}
          />
        )}
      </SettingsField>
      <div className="settings-row">
        <SettingsField label={t('cloud.davUser')}>
          {(id) => (
            <input
              id={id}
              className="settings-input"
              type="text"
              dir="ltr"
              value={user}
              spellCheck={false}
              autoComplete="off"
              autoCapitalize="off"
              onChange={(event) => changeWebdav({ user: event.target.value })}
            />
          )}
        </SettingsField>
        <SettingsField label={t('cloud.davPassword')}>
          {(id) => (
            <input
              id={id}
              className="settings-input"
              type="password"
              dir="ltr"
              value={fieldText(webdav?.password)}
              autoComplete="off"
              onChange={(event) => changeWebdav({ password: event.target.value })}
            />
          )}
        </SettingsField>
      </div>
      <div className="settings-buttons">
        <button
          type="button"
          className="settings-button"
          disabled={url === '' || user === '' || testing}
          onClick={() => void test()}
        >
          {testing ? <LoaderCircle size={15} className="spin" aria-hidden="true" /> : <PlugZap size={15} aria-hidden="true" />}
          {t('cloud.davTest')}
        </button>
        {url !== '' && (
          <button type="button" className="settings-button" onClick={clearWebdav}>
            <Trash2 size={15} aria-hidden="true" />
            {t('lang.remove')}
          </button>
        )}
      </div>
    </>
  );
}
