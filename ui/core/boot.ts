import { loadLanguages } from './i18n';
import { settingsStore } from './settings';

/**
 * Starts the page's boot: the settings and the language files load side by side. Neither waits for
 * the other: the languages need the settings only to pick one, which the root view does once both
 * are in. Called once, as the page's code starts.
 */
export function startBoot(): void {
  void settingsStore.getState().load();
  void loadLanguages(settingsStore.getState().s.uiLang);
}
