/**
 * Unattended runs: when the desktop host was started with a file to transcribe, the page adds it as
 * a job like any added file, runs it with the requested engine, writes the outcome to the requested
 * result file and ends the application.
 */
import { invokeCommand } from '../core/host_bridge';
import { mediaFromPaths } from '../core/media_intake';
import { currentSettings, needsConsent } from '../core/settings';
import type { Store } from '../core/store';
import type { Transcript } from '../documents';
import { engineInfo, isUploadEngine } from './engines';
import { jobFromMedia, type Job, type JobStatus } from './job';
import { jobStore, type JobState } from './job_store';
import { errorMessage } from '../core/errors';
import { runToEnd } from './run_to_end';
import { lastNativeStats } from './native_whisper';
import { lastWhisperStats } from './whisper_engine';
import type { NativeWhisperStats, WhisperStats } from './whisper_stats';

/** Input path, engine id, result path. */
export type SelftestRequest = [input: string, engine: string, output: string];

export interface SelftestReport {
  app: 'Quillmere';
  input: string;
  engine: string;
  outcome: 'done' | 'error';
  /** Why the run failed; absent when it succeeded. */
  error?: string;
  startedAt: string;
  finishedAt: string;
  timings: {
    totalSeconds: number;
    /** Seconds spent in each status the job went through, such as "decoding" or "transcribing". */
    statusSeconds: Partial<Record<JobStatus, number>>;
    /** Length of the transcribed audio. */
    audioSeconds?: number;
    /** The offline engine's own figures: encoder, decoder, feature extraction, threads. */
    whisper?: WhisperStats;
    /** The same from the native engine, when the desktop host ran the job. */
    native?: NativeWhisperStats;
  };
  transcript: Transcript | null;
}

export interface SelftestDeps {
  store: Store<JobState>;
  invoke<T>(name: string, args?: Record<string, unknown>): Promise<T>;
  now(): number;
}

const pageDeps: SelftestDeps = { store: jobStore, invoke: invokeCommand, now: Date.now };

function isRequest(value: unknown): value is SelftestRequest {
  return Array.isArray(value) && value.length === 3 && value.every((item) => typeof item === 'string');
}

/** Runs one requested transcription and writes its report; never throws. */
export async function runSelftest(request: SelftestRequest, deps: SelftestDeps = pageDeps): Promise<SelftestReport> {
  const [input, engine, output] = request;
  const started = deps.now();
  const report: SelftestReport = {
    app: 'Quillmere',
    input,
    engine,
    outcome: 'error',
    startedAt: new Date(started).toISOString(),
    finishedAt: '',
    timings: { totalSeconds: 0, statusSeconds: {} },
    transcript: null,
  };
  try {
    if (!engineInfo(engine)) {
      report.error = `unknown engine: ${engine}`;
    } else if (isUploadEngine(engine) && needsConsent(engine)) {
      // Nobody is there to accept the upload warning, so nothing is uploaded without an earlier yes.
      report.error = `consent missing: the upload warning for ${engine} has not been accepted in the app`;
    } else {
      const [media] = await mediaFromPaths([input]);
      const job: Job = { ...jobFromMedia(media, currentSettings()), engine };
      deps.store.getState().addJobs([job]);
      const { job: finished, statusSeconds } = await runToEnd(deps.store, job.id, deps.now);
      report.timings.statusSeconds = statusSeconds;
      if (finished?.status === 'done' && finished.transcript) {
        report.outcome = 'done';
        report.transcript = finished.transcript;
        report.timings.audioSeconds = finished.transcript.duration;
        if (engine === 'whisper-local') {
          report.timings.whisper = lastWhisperStats();
          report.timings.native = lastNativeStats();
        }
      } else {
        report.error = finished?.error ?? `the job ended as "${finished?.status ?? 'removed'}"`;
      }
    }
  } catch (error) {
    report.outcome = 'error';
    report.error = errorMessage(error);
  }
  const finished = deps.now();
  report.finishedAt = new Date(finished).toISOString();
  report.timings.totalSeconds = (finished - started) / 1000;

  try {
    await deps.invoke('write_text_file', { path: output, contents: `${JSON.stringify(report, null, 2)}\n` });
  } catch (error) {
    console.error('writing the self-test result', error);
  }
  // The host may end the process before it answers.
  deps.invoke('selftest_exit').catch((error) => console.error('selftest_exit', error));
  return report;
}

/**
 * Starts the unattended run the host asked for (what `selftest_input` answered). True when it was a
 * valid request: the run goes on in the background and ends the application.
 */
export function startSelftest(request: unknown, deps: SelftestDeps = pageDeps): boolean {
  if (!isRequest(request)) return false;
  void runSelftest(request, deps);
  return true;
}
