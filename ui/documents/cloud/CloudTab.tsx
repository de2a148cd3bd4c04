import { FolderPlus, RefreshCw } from 'lucide-react';
import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import { isDesktop } from '../../core/host_bridge';
import { customFoldersIn, settingOf, settingsStore } from '../../core/settings';
import { useStore } from '../../core/use_store';
import { useTranslate } from '../../core/use_translate';
import { SettingsField, fieldText } from '../../core/widgets/SettingsField';
import { addCustomFolder, changeCloudFolderName } from './cloud_tab_actions';
import { CloudFolderList } from './CloudFolderList';
import { findCloudFolders, type CloudFolder } from './destinations';
import { DEFAULT_CLOUD_FOLDER } from './names';
import { SyncAppLinks } from './SyncAppLinks';
import { WebDavForm } from './WebDavForm';
import './CloudTab.css';

/** The synced folders, searched when the tab opens and on request; null while a search runs. */
function useSyncedFolders(): [CloudFolder[] | null, () => void] {
  const [folders, setFolders] = useState<CloudFolder[] | null>(null);
  const search = useRef(0);
  const refresh = useCallback(() => {
    const current = ++search.current;
    setFolders(null);
    void findCloudFolders().then((found) => current === search.current && setFolders(found));
  }, []);
  useEffect(() => {
    refresh();
    // A search that ends after the tab closed has nobody to tell.
    return () => void ++search.current;
  }, [refresh]);
  return [folders, refresh];
}

/** Where exports can go besides this computer: the cloud folder's name, folders, and the WebDAV account. */
export function CloudTab() {
  const t = useTranslate();
  const folderName = useStore(settingsStore, (state) => settingOf(state.s, 'cloudFolderName'));
  const stored = useStore(settingsStore, (state) => state.s.customFolders);
  const added = useMemo(() => customFoldersIn(stored), [stored]);
  const [synced, refresh] = useSyncedFolders();

  return (
    <div className="settings-column cloud-tab">
      <p className="settings-hint">{t('cloud.intro')}</p>
      <SettingsField label={t('cloud.folderName')}>
        {(id) => (
          <input
            id={id}
            className="settings-input"
            type="text"
            dir="auto"
            value={fieldText(folderName)}
            placeholder={DEFAULT_CLOUD_FOLDER}
            onChange={(event) => changeCloudFolderName(event.target.value)}
          />
        )}
      </SettingsField>

      <div className="cloud-heading">
        <h3 className="settings-section">{t('cloud.syncTitle')}</h3>
        <button type="button" className="settings-button settings-button-small" onClick={refresh} disabled={synced === null}>
          <RefreshCw size={13} aria-hidden="true" />
          {t('cloud.refresh')}
        </button>
      </div>
      <p className="settings-hint">{t('cloud.syncHint')}</p>
      <CloudFolderList synced={synced} added={added} />
      {isDesktop() && (
        <div>
          <button type="button" className="settings-button" onClick={() => void addCustomFolder()}>
            <FolderPlus size={15} aria-hidden="true" />
            {t('cloud.addFolder')}
          </button>
        </div>
      )}
      {synced !== null && <SyncAppLinks found={synced} />}

      <h3 className="settings-section">WebDAV</h3>
      <p className="settings-hint">{t('cloud.davHint')}</p>
      <WebDavForm />
      <p className="settings-hint">{t('cloud.privacy')}</p>
    </div>
  );
}
