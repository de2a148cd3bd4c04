import { isDesktop } from '../../core/host_bridge';
import { settingsStore } from '../../core/settings';
import { useStore } from '../../core/use_store';
import { useTranslate } from '../../core/use_translate';
import { engineInfo } from '../../transcription/engines';
import { WHISPER_MODELS } from '../../transcription/whisper_models';
import { OnlineBanner } from '../job/OnlineBanner';
import { DecoderLine } from './DecoderLine';
import { KeyField } from './KeyField';
import { ModelsLine } from './ModelsLine';
import { changeSetting, type KeySetting } from './settings_actions';
import { SettingsField, fieldText } from '../../core/widgets/SettingsField';
import { ONLINE_JOBS_RANGE, SERVER_REQUESTS_RANGE, onlineJobsLimit, serverRequestsLimit } from '../../transcription/run_limits';

/** A whole number within its range, as a choice of each value (few enough to list). */
function NumberSetting(props: { label: string; value: number; range: { min: number; max: number }; onChange(value: number): void }) {
  const { label, value, range, onChange } = props;
  const values = Array.from({ length: range.max - range.min + 1 }, (_, i) => range.min + i);
  return (
    <SettingsField label={label}>
      {(id) => (
        <select id={id} className="settings-input settings-number" value={value} onChange={(e) => onChange(Number(e.target.value))}>
          {values.map((n) => (
            <option key={n} value={n}>
              {n}
            </option>
          ))}
        </select>
      )}
    </SettingsField>
  );
}

/** The online services' key fields, in the order they are listed, with the start of a key where it is fixed. */
const SERVICE_KEYS: readonly { engine: string; label: string; field: KeySetting; placeholder?: string }[] = [
  { engine: 'groq', label: 'Groq', field: 'groqKey', placeholder: 'gsk_…' },
  { engine: 'assemblyai', label: 'AssemblyAI', field: 'assemblyaiKey' },
  { engine: 'deepgram', label: 'Deepgram', field: 'deepgramKey' },
  { engine: 'openai', label: 'OpenAI', field: 'openaiKey', placeholder: 'sk-…' },
];

/** Everything the engines need: the offline model, the services' keys, the local server and the decoder. */
export function EnginesTab() {
  const t = useTranslate();
  const whisperModel = useStore(settingsStore, (state) => state.s.whisperModel);
  const serverUrl = useStore(settingsStore, (state) => state.s.serverUrl);
  const serverModel = useStore(settingsStore, (state) => state.s.serverModel);
  const serverUploadFormat = useStore(settingsStore, (state) => state.s.serverUploadFormat);
  const serverRequests = useStore(settingsStore, (state) => serverRequestsLimit(state.s));
  const onlineJobs = useStore(settingsStore, (state) => onlineJobsLimit(state.s));
  const desktop = isDesktop();

  return (
    <div className="settings-column">
      <h3 className="settings-section">Whisper (offline)</h3>
      <SettingsField label={t('settings.whisperModel')}>
        {(id) => (
          <select id={id} className="settings-input" value={fieldText(whisperModel)} onChange={(e) => changeSetting({ whisperModel: e.target.value })}>
            {WHISPER_MODELS.map((model) => (
              <option key={model.id} value={model.id}>
                {`${t(model.labelKey)} — ${model.size}`}
              </option>
            ))}
          </select>
        )}
      </SettingsField>
      {desktop && <ModelsLine />}
      <p className="settings-hint">{t('settings.whisperHint')}</p>

      <h3 className="settings-section">{t('settings.cloudKeys')}</h3>
      <OnlineBanner engineName="Groq, AssemblyAI, Deepgram, OpenAI" />
      {SERVICE_KEYS.map(({ engine, label, field, placeholder }) => (
        <KeyField key={field} field={field} label={label} keyUrl={engineInfo(engine)?.keyUrl} placeholder={placeholder} />
      ))}
      <p className="settings-hint">{t('settings.keysHint')}</p>
      <NumberSetting
        label={t('settings.onlineJobs')}
        value={onlineJobs}
        range={ONLINE_JOBS_RANGE}
        onChange={(value) => changeSetting({ onlineJobs: value })}
      />
      <p className="settings-hint">{t('settings.onlineJobsHint')}</p>

      <h3 className="settings-section">{t('settings.server')}</h3>
      <SettingsField label={t('settings.serverUrl')}>
        {(id) => (
          <input
            id={id}
            className="settings-input"
            // A url input would strip the blanks around the address, which is kept exactly as typed.
            type="text"
            inputMode="url"
            dir="ltr"
            value={fieldText(serverUrl)}
            placeholder="http://127.0.0.1:8080/v1"
            autoComplete="off"
            spellCheck={false}
            onChange={(e) => changeSetting({ serverUrl: e.target.value })}
          />
        )}
      </SettingsField>
      <div className="settings-row">
        <SettingsField label={t('settings.serverModel')}>
          {(id) => (
            <input
              id={id}
              className="settings-input"
              type="text"
              dir="ltr"
              value={fieldText(serverModel)}
              autoComplete="off"
              spellCheck={false}
              onChange={(e) => changeSetting({ serverModel: e.target.value })}
            />
          )}
        </SettingsField>
        <KeyField field="serverKey" label={t('settings.serverKey')} />
      </div>
      <div className="settings-row">
        <SettingsField label={t('settings.serverUpload')}>
          {(id) => (
            <select
              id={id}
              className="settings-input"
              value={serverUploadFormat === 'flac' ? 'flac' : 'wav'}
              onChange={(e) => changeSetting({ serverUploadFormat: e.target.value })}
            >
              <option value="wav">{t('settings.serverUpload.wav')}</option>
              <option value="flac">{t('settings.serverUpload.flac')}</option>
            </select>
          )}
        </SettingsField>
        <NumberSetting
          label={t('settings.serverRequests')}
          value={serverRequests}
          range={SERVER_REQUESTS_RANGE}
          onChange={(value) => changeSetting({ serverRequests: value })}
        />
      </div>
      <p className="settings-hint">{t('settings.serverRequestsHint')}</p>

      {desktop && (
        <>
          <h3 className="settings-section">{t('settings.decoding')}</h3>
          <p className="settings-hint">{t('settings.decodingHint')}</p>
          <DecoderLine />
        </>
      )}
    </div>
  );
}
