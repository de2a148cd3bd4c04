/**
 * What end-to-end tests may reach in the running page. Exposed only when the desktop host was
 * started with test hooks on (QMR_TEST_HOOKS=1), or in a plain browser with "?test-hooks".
 */
import { hostConfig } from './core/host_bridge';
import { settingsStore } from './core/settings';

const hooks = { settingsStore };

export type TestHooks = typeof hooks;

declare global {
  interface Window {
    __qmrTest?: TestHooks;
  }
}

export function exposeTestHooks(): void {
  const wanted = hostConfig()?.testHooks || new URLSearchParams(location.search).has('test-hooks');
  if (wanted) window.__qmrTest = hooks;
}
