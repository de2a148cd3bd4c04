import { ExternalLink, Eye, EyeOff } from 'lucide-react';
import { useState } from 'react';
import { settingsStore } from '../../core/settings';
import { useStore } from '../../core/use_store';
import { useTranslate } from '../../core/use_translate';
import { changeKey, type KeySetting } from './settings_actions';
import { SettingsField, fieldText } from '../../core/widgets/SettingsField';
import { openWebPage } from '../../core/web_page';

export interface KeyFieldProps {
  field: KeySetting;
  label: string;
  /** The provider's page where keys are made; without it no "get a key" link is shown. */
  keyUrl?: string;
  placeholder?: string;
}

/**
 * A secret key: hidden while typed, with a button that shows it for checking. The stored value is
 * trimmed on every change, so a key pasted with blanks around it still works.
 */
export function KeyField({ field, label, keyUrl, placeholder }: KeyFieldProps) {
  const t = useTranslate();
  const value = useStore(settingsStore, (state) => state.s[field]);
  const [visible, setVisible] = useState(false);

  const link = keyUrl && (
    <a
      className="settings-key-link"
      href={keyUrl}
      target="_blank"
      rel="noopener noreferrer"
      aria-label={`${t('settings.getKey')} (${label})`}
      onClick={(event) => {
        event.preventDefault();
        openWebPage(keyUrl);
      }}
    >
      {t('settings.getKey')}
      <ExternalLink size={12} aria-hidden="true" />
    </a>
  );

  return (
    <SettingsField label={label} after={link}>
      {(id) => (
        <div className="settings-key">
          <input
            id={id}
            className="settings-input"
            type={visible ? 'text' : 'password'}
            value={fieldText(value)}
            placeholder={placeholder}
            autoComplete="off"
            spellCheck={false}
            autoCapitalize="off"
            autoCorrect="off"
            dir="ltr"
            onChange={(event) => changeKey(field, event.target.value)}
          />
          <button
            type="button"
            className="icon-button settings-key-toggle"
            aria-label={t(visible ? 'settings.hideKey' : 'settings.showKey')}
            title={t(visible ? 'settings.hideKey' : 'settings.showKey')}
            onClick={() => setVisible((shown) => !shown)}
          >
            {visible ? <EyeOff size={16} aria-hidden="true" /> : <Eye size={16} aria-hidden="true" />}
          </button>
        </div>
      )}
    </SettingsField>
  );
}
