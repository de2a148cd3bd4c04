import { isDesktop, openWithSystem } from './host_bridge';

/** Opens a provider's page in the system browser, or in a new tab with no link back in a plain browser. */
export function openWebPage(url: string): void {
  if (isDesktop()) {
    openWithSystem(url).catch((error) => console.error('opening the page failed:', error));
    return;
  }
  globalThis.open?.(url, '_blank', 'noopener,noreferrer');
}
