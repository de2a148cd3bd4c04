/**
 * Runs with nobody at the window: an unattended run (QMR_SELFTEST) and `quillmere transcribe`. The
 * host is asked whether it was started for one, and the code that carries it out loads only then:
 * a window start does not pay for it.
 */
import { invokeCommand, isDesktop } from '../core/host_bridge';

/**
 * Starts an unattended run when the host asks for one. Resolves to true when it was requested (it
 * goes on in the background and ends the application). Call once, after settings and languages load.
 */
export async function runSelftestIfRequested(): Promise<boolean> {
  if (!isDesktop()) return false;
  let request: unknown;
  try {
    request = await invokeCommand('selftest_input');
  } catch (error) {
    console.error('selftest_input', error);
    return false;
  }
  if (request === null) return false;
  const { startSelftest } = await import('./selftest');
  return startSelftest(request);
}

/**
 * Starts a command-line run when this start is one; it ends the process with the run's exit status.
 * Resolves to true when it is one. Call once, after settings and languages load.
 */
export async function runCommandLineIfRequested(): Promise<boolean> {
  if (!isDesktop()) return false;
  const request = await invokeCommand('cli_request').catch(() => null);
  if (request === null) return false;
  const { startCommandLine } = await import('./command_line_run');
  return startCommandLine(request);
}
