import { hostConfig } from './host_bridge';

/**
 * End-to-end tests ask for the page's stores: the desktop host when started with QMR_TEST_HOOKS=1,
 * a plain browser with "?test-hooks" in the address.
 */
export function testHooksWanted(): boolean {
  return Boolean(hostConfig()?.testHooks) || new URLSearchParams(location.search).has('test-hooks');
}
