import { useEffect, useId, useRef } from 'react';
import { CloudTab } from '../../documents/cloud/CloudTab';
import { useTranslate } from '../../core/use_translate';
import { SETTINGS_TABS, type SettingsTab } from '../../core/window_store';
import { Dialog } from '../../core/widgets/Dialog';
import { AboutTab } from './AboutTab';
import { EnginesTab } from './EnginesTab';
import { GeneralTab } from './GeneralTab';
import { LanguagesTab } from './LanguagesTab';
import { SettingsTabList } from './SettingsTabList';
import './settings.css';

export interface SettingsDialogProps {
  tab: SettingsTab;
  onTab(tab: SettingsTab): void;
  onClose(): void;
}

/**
 * The settings: a wide dialog with a row of tabs over the chosen tab's page. There is no OK button;
 * every control stores its setting as it changes.
 */
export function SettingsDialog({ tab, onTab, onClose }: SettingsDialogProps) {
  const t = useTranslate();
  const ids = useId();
  const shown: SettingsTab = (SETTINGS_TABS as readonly string[]).includes(tab) ? tab : 'general';
  const tabList = useRef<HTMLDivElement>(null);

  // Keyboard users land on the open tab, from where the arrow keys move between tabs.
  useEffect(() => {
    tabList.current?.querySelector<HTMLElement>('[aria-selected="true"]')?.focus();
  }, []);

  return (
    <Dialog title={t('app.settings')} onClose={onClose} wide className="settings-dialog">
      <SettingsTabList ref={tabList} idPrefix={ids} shown={shown} onTab={onTab} />
      <div
        key={shown}
        className={`settings-page settings-page-${shown}`}
        role="tabpanel"
        id={`${ids}-panel-${shown}`}
        aria-labelledby={`${ids}-tab-${shown}`}
        tabIndex={0}
      >
        {shown === 'general' && <GeneralTab />}
        {shown === 'engines' && <EnginesTab />}
        {shown === 'cloud' && <CloudTab />}
        {shown === 'languages' && <LanguagesTab />}
        {shown === 'about' && <AboutTab />}
      </div>
    </Dialog>
  );
}
