import { hostConfig, invokeCommand } from './host_bridge';

/** Ends the app once the main window is shown, when the start-up benchmark asked for it. */
export function exitIfOnlyTimingStartUp(): void {
  if (hostConfig()?.exitWhenShown) invokeCommand('selftest_exit').catch((error) => console.error(error));
}
