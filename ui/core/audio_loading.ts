/**
 * A media record turned into what the engines and the player need: the file's bytes, its audio as
 * 16 kHz mono samples, or a URL to play it from.
 *
 * Samples come from the host's decoder when there is a path, as the 16-bit values it produced (held
 * once, never converted as a whole), else (or when the host cannot read the file) from the web
 * view's own decoders, as floats.
 */
import { assetUrl, invokeCommand, isDesktop, listenEvent } from './host_bridge';
import { SAMPLE_RATE, type Samples } from './audio_pieces';
import type { MediaFile } from './media_types';

export const DECODE_PROGRESS_EVENT = 'qmr://decode-progress';

interface DecodeProgress {
  path: string;
  pct: number;
}

export async function readMediaBytes(media: MediaFile): Promise<Uint8Array> {
  if (media.file) return new Uint8Array(await media.file.arrayBuffer());
  if (media.path) return invokeCommand<Uint8Array>('read_binary_file', { path: media.path });
  throw new Error('no source');
}

/** Little-endian 16-bit samples over the same memory; an odd trailing byte is ignored. */
export function pcm16Samples(bytes: Uint8Array): Int16Array {
  // Not a shift: twenty hours of samples are more than 2^31 bytes.
  const count = Math.floor(bytes.byteLength / 2);
  // An Int16Array view needs an even offset; the host's buffer always has one, else copy once.
  const aligned = bytes.byteOffset % 2 === 0 ? bytes : bytes.slice(0, count * 2);
  return new Int16Array(aligned.buffer, aligned.byteOffset, count);
}

/** The host's decode; nothing when it fails or yields no samples. */
async function decodeOnHost(path: string, onPercent: (pct: number) => void): Promise<Int16Array | null> {
  let unlisten: (() => void) | undefined;
  try {
    unlisten = await listenEvent<DecodeProgress>(DECODE_PROGRESS_EVENT, (event) => {
      // Other decodes may be running; their progress is not ours.
      if (event.payload?.path === path) onPercent(event.payload.pct);
    });
    const samples = pcm16Samples(await invokeCommand<Uint8Array>('decode_audio', { path }));
    return samples.length > 0 ? samples : null;
  } catch (error) {
    console.error('decode_audio', error);
    return null;
  } finally {
    unlisten?.();
  }
}

/**
 * The file's audio as 16 kHz mono samples (16-bit from the host, floats in -1..1 from the page), or
 * nothing when no decoder reads it. `onPercent` receives the host's decoding progress.
 */
export async function loadSamples(media: MediaFile, onPercent: (pct: number) => void): Promise<Samples | null> {
  if (isDesktop() && media.path) {
    const samples = await decodeOnHost(media.path, onPercent);
    if (samples) return samples;
  }
  return decodeFileInPage(media);
}

/** The file's bytes decoded by the page's own decoders; nothing when reading or decoding fails. */
export async function decodeFileInPage(media: MediaFile): Promise<Float32Array | null> {
  let bytes: Uint8Array;
  try {
    bytes = await readMediaBytes(media);
  } catch (error) {
    console.error('reading media failed', error);
    return null;
  }
  return decodeInPage(bytes);
}

type AudioContextConstructor = new () => AudioContext;

function audioContextClass(): AudioContextConstructor | undefined {
  const scope = globalThis as typeof globalThis & { webkitAudioContext?: AudioContextConstructor };
  return scope.AudioContext ?? scope.webkitAudioContext;
}

/** Decodes with Web Audio and renders the result down to 16 kHz mono; nothing on any failure. */
export async function decodeInPage(bytes: Uint8Array): Promise<Float32Array | null> {
  const Context = audioContextClass();
  if (!Context) return null;
  let context: AudioContext | undefined;
  try {
    context = new Context();
    // decodeAudioData takes ownership of (detaches) the buffer it is given, so it gets a copy.
    const decoded = await context.decodeAudioData(bytes.slice().buffer);
    const length = Math.max(1, Math.ceil(decoded.duration * SAMPLE_RATE));
    // Rendering offline mixes the channels down and resamples by the API's standard rules.
    const offline = new OfflineAudioContext(1, length, SAMPLE_RATE);
    const source = offline.createBufferSource();
    source.buffer = decoded;
    source.connect(offline.destination);
    source.start(0);
    const rendered = await offline.startRendering();
    return rendered.getChannelData(0);
  } catch (error) {
    console.warn('in-page decoding failed', error);
    return null;
  } finally {
    await context?.close().catch(() => undefined);
  }
}

/**
 * Where the player loads the file from, or nothing. Object URLs ("blob:") are the caller's to
 * revoke when it lets the file go.
 */
export async function playbackUrl(media: MediaFile): Promise<string | null> {
  if (media.file) return URL.createObjectURL(media.file);
  if (isDesktop() && media.path) {
    try {
      await invokeCommand('allow_asset', { path: media.path });
    } catch (error) {
      // The asset URL is still worth a try; the player reports a file it cannot load.
      console.warn('allow_asset', error);
    }
    return assetUrl(media.path);
  }
  return null;
}

/** Why a file could not be played: it is gone from where the job knew it, or the web view cannot play its format. */
export type PlaybackProblem = 'missing' | 'format';

/**
 * Tells the two apart once playing has failed. A file handed over in the page is always there; a
 * path is asked after (a file the host can no longer size has moved or gone).
 */
export async function playbackProblem(media: Pick<MediaFile, 'path' | 'file'>): Promise<PlaybackProblem> {
  if (media.file) return 'format';
  if (!isDesktop() || !media.path) return 'missing';
  try {
    await invokeCommand('file_size', { path: media.path });
    return 'format';
  } catch {
    return 'missing';
  }
}
