import { ExternalLink } from 'lucide-react';
import { useTranslate } from '../../core/use_translate';
import { openWebPage } from '../../core/web_page';
import type { CloudFolder } from './destinations';
import { PROVIDERS, SYNC_APP_LINKS } from './providers';

/** Download links for the sync apps of every provider the search did not find. */
export function SyncAppLinks({ found }: { found: readonly CloudFolder[] }) {
  const t = useTranslate();
  const missing = SYNC_APP_LINKS.filter((link) => !found.some((folder) => folder.provider === link.provider));
  if (missing.length === 0) return null;
  return (
    <p className="cloud-apps">
      <span className="settings-muted">{t('cloud.getApps')}</span>
      {missing.map(({ provider, url }) => (
        <a
          key={provider}
          className="settings-key-link"
          href={url}
          target="_blank"
          rel="noopener noreferrer"
          onClick={(event) => {
            event.preventDefault();
            openWebPage(url);
          }}
        >
          {PROVIDERS[provider].name}
          <ExternalLink size={12} aria-hidden="true" />
        </a>
      ))}
    </p>
  );
}
