/**
 * One job, end to end: the key check, the audio, the engine, and the Transcript built from the
 * engine's result.
 */
import { ArrivingSamples, HostCannotDecode } from '../core/arriving_samples';
import { decodeFileInPage, loadSamples } from '../core/audio_loading';
import { isDesktop } from '../core/host_bridge';
import { translate } from '../core/i18n';
import { groupIntoBlocks, type Transcript } from '../documents';
import { transcribeArrivingAudio } from './arriving_upload';
import { transcribeAssemblyAi } from './assemblyai';
import { transcribeDeepgram } from './deepgram';
import { liveServices } from './service_calls';
import { checkEngineKey, effectiveTask, type EngineResult } from './engines';
import type { Job } from './job';
import type { LiveSegments } from './runner';
import { transcribeNative } from './native_whisper';
import { transcribeOpenAiCompatible } from './openai_compatible';
import { throwIfCancelled, type CancelToken, type ProgressCallback } from './run_control';
import { transcribeWhisper } from './whisper_engine';

async function runEngine(job: Job, progress: ProgressCallback, token: CancelToken, live?: LiveSegments): Promise<EngineResult> {
  // The desktop host runs the offline engine natively on the file itself.
  if (job.engine === 'whisper-local' && isDesktop() && job.path) {
    return transcribeNative({ path: job.path, language: job.language, task: effectiveTask(job) }, progress, token, live);
  }
  // These two services take the media file itself, in any format.
  if (job.engine === 'assemblyai') return transcribeAssemblyAi(job, progress, token);
  if (job.engine === 'deepgram') return transcribeDeepgram(job, progress, liveServices, token);
  if (!['whisper-local', 'groq', 'openai', 'server'].includes(job.engine)) {
    throw new Error(`unknown engine: ${job.engine}`);
  }

  progress('decoding', 0);
  if (job.engine !== 'whisper-local' && isDesktop() && job.path) {
    const streamed = await uploadWhileDecoding(job, job.path, progress, token);
    if (streamed) return streamed;
  }
  const samples = await loadSamples(job, (percent) => progress('decoding', percent));
  throwIfCancelled(token);
  if (job.engine === 'whisper-local') {
    if (!samples) throw new Error(translate('err.unsupportedFormat'));
    return transcribeWhisper(samples, { language: job.language, task: effectiveTask(job) }, progress, token);
  }
  // Without samples the whole file can still be sent, when it is small enough.
  return transcribeOpenAiCompatible(job, samples, progress, token);
}

/**
 * The uploading engines on the host's decode as it runs; nothing when the host offers no streams.
 * A file the host cannot decode at all goes to the page's own decoders, as with whole samples.
 */
async function uploadWhileDecoding(
  job: Job,
  path: string,
  progress: ProgressCallback,
  token: CancelToken,
): Promise<EngineResult | null> {
  let arriving: ArrivingSamples | null;
  try {
    arriving = await ArrivingSamples.open(path);
  } catch (error) {
    console.warn('the host stream could not be opened', error);
    return null;
  }
  if (!arriving) return null;
  try {
    return await transcribeArrivingAudio(job, arriving, progress, token);
  } catch (error) {
    if (!(error instanceof HostCannotDecode)) throw error;
    console.error('decode_audio', error.message);
  }
  const samples = await decodeFileInPage(job);
  throwIfCancelled(token);
  return transcribeOpenAiCompatible(job, samples, progress, token);
}

export function transcriptFromResult(result: EngineResult, finishedAt: Date = new Date()): Transcript {
  const transcript: Transcript = {
    segments: groupIntoBlocks(result.segments.filter((segment) => segment.text.trim() !== '')),
    duration: result.duration,
    engine: result.engine,
    language: result.language,
    speakers: {},
    createdAt: finishedAt.toISOString(),
  };
  if (result.sourceLanguage) transcript.sourceLanguage = result.sourceLanguage;
  return transcript;
}

export async function transcribeJob(
  job: Job,
  progress: ProgressCallback,
  token: CancelToken,
  live?: LiveSegments,
): Promise<Transcript> {
  const problem = checkEngineKey(job.engine);
  if (problem) throw new Error(problem);
  return transcriptFromResult(await runEngine(job, progress, token, live));
}
