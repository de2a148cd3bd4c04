/**
 * Groq, OpenAI and the user's own server on audio that the host is still decoding: each piece is
 * cut (exactly where the whole recording would be cut) and sent as soon as enough samples have
 * arrived, while the host decodes the rest. A decode that fails part-way fails the run, whatever
 * has been sent already; a cancelled or failed run stops the host's decode.
 */
import { estimatedPieceCount, readyPieces, SAMPLE_RATE } from '../core/audio_pieces';
import type { ArrivingSamples } from '../core/arriving_samples';
import { translate } from '../core/i18n';
import { currentSettings } from '../core/settings';
import { effectiveTask, type EngineResult } from './engines';
import type { Job } from './job';
import { encodedPiece, endpointFor, PIECE_SECONDS, sendPieces, type PieceFeed, type UploadFormat, type UploadPiece } from './openai_compatible';
import { throwIfCancelled, type CancelToken, type ProgressCallback } from './run_control';
import { liveServices, type ServiceContext } from './service_calls';

/** How often a wait for samples looks at the cancel token, when nothing arrives (the FFmpeg fallback). */
const CANCEL_CHECK_MS = 250;

function arrivingFeed(arriving: ArrivingSamples, format: UploadFormat, progress: ProgressCallback): PieceFeed {
  const waiting: UploadPiece[] = [];
  let position = 0;
  let given = 0;
  let complete = false;
  let total: number | undefined;
  let duration: number | undefined;
  let percent = 0;

  const count = () => {
    if (total !== undefined) return total;
    const arrived = arriving.current();
    // Until the end, the room the host announced stands for the length.
    return estimatedPieceCount(Math.max(arrived.samples.length, arrived.available), PIECE_SECONDS);
  };
  arriving.onPercent((pct) => {
    if (complete) return;
    percent = pct;
    const counter = given > 0 ? translate('progress.piece', { i: given, n: Math.max(count(), given) }) : undefined;
    progress('decoding', pct, counter);
  });

  const cut = (): void => {
    const arrived = arriving.current();
    for (const piece of readyPieces(arrived.samples, arrived.available, arrived.complete, position, PIECE_SECONDS)) {
      waiting.push(encodedPiece(piece, format));
      position += piece.data.length;
    }
    if (arrived.complete) {
      complete = true;
      total = given + waiting.length;
      duration = arrived.available / SAMPLE_RATE;
    }
  };

  return {
    async next(token: CancelToken) {
      cut();
      while (waiting.length === 0 && !complete) {
        throwIfCancelled(token);
        await arriving.changed(CANCEL_CHECK_MS);
        cut();
      }
      const piece = waiting.shift();
      if (piece) given++;
      return piece;
    },
    count,
    decodingPercent: () => (complete ? undefined : percent),
    duration: () => duration,
  };
}

export async function transcribeArrivingAudio(
  job: Job,
  arriving: ArrivingSamples,
  progress: ProgressCallback,
  token: CancelToken,
  services: ServiceContext = liveServices,
): Promise<EngineResult> {
  try {
    const endpoint = endpointFor(job.engine, currentSettings(), services, effectiveTask(job));
    return await sendPieces(job, endpoint, arrivingFeed(arriving, endpoint.format, progress), progress, token, services);
  } finally {
    // Nothing more will be read: a decode still running stops.
    arriving.cancel();
  }
}
