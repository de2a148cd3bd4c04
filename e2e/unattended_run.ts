/**
 * Unattended runs of the real app: settings written before start, the self-test variables set, and
 * the process left to end by itself. No DevTools port: the app runs as a user's script would run it.
 */
import { spawn } from 'node:child_process';
import { existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import type { SelftestReport } from '../ui/transcription/selftest';
import { appEnvironment, appPath, dataDirIn } from './launch_app';

export interface UnattendedOptions {
  input: string;
  engine: string;
  /** Written to settings.json before the start. */
  settings?: Record<string, unknown>;
  /** Service overrides and the like. */
  env?: Record<string, string>;
  /** The run is killed (and the promise rejects) after this long. */
  timeoutMs?: number;
  /** Fills the app's HOME before the start (a model already in the cache, say). */
  prepare?: (home: string) => void;
  /** Called with the process id once the app has been started (benchmarks watch its memory). */
  onSpawn?: (pid: number) => void;
}

export interface UnattendedOutcome {
  code: number | null;
  /** The result file's contents; null when none was written. */
  report: SelftestReport | null;
  /** Milliseconds from the start of the process to its end. */
  elapsedMs: number;
  stderr: string;
}

export async function runUnattended(options: UnattendedOptions): Promise<UnattendedOutcome> {
  const home = mkdtempSync(join(tmpdir(), 'qmr-selftest-'));
  const out = join(home, 'result.json');
  try {
    if (options.settings) {
      mkdirSync(dataDirIn(home), { recursive: true });
      writeFileSync(join(dataDirIn(home), 'settings.json'), JSON.stringify(options.settings, null, 2));
    }
    options.prepare?.(home);
    const started = performance.now();
    const child = spawn(appPath, [], {
      env: appEnvironment(home, {
        QMR_SELFTEST: options.input,
        QMR_SELFTEST_ENGINE: options.engine,
        QMR_SELFTEST_OUT: out,
        ...options.env,
      }),
      stdio: ['ignore', 'ignore', 'pipe'],
    });
    if (child.pid !== undefined) options.onSpawn?.(child.pid);
    let stderr = '';
    child.stderr?.on('data', (chunk: Buffer) => (stderr += chunk.toString()));
    const code = await new Promise<number | null>((done, fail) => {
      const timer = setTimeout(() => {
        child.kill('SIGKILL');
        fail(new Error(`the unattended run did not end in time\n--- app stderr ---\n${stderr.slice(-3000)}`));
      }, options.timeoutMs ?? 60_000);
      child.once('exit', (exitCode) => {
        clearTimeout(timer);
        done(exitCode);
      });
    });
    const elapsedMs = performance.now() - started;
    const report = existsSync(out) ? (JSON.parse(readFileSync(out, 'utf8')) as SelftestReport) : null;
    return { code, report, elapsedMs, stderr };
  } finally {
    rmSync(home, { recursive: true, force: true });
  }
}
