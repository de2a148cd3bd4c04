/**
 * Subtitle files opened for correction: each becomes a finished job whose transcript holds the cues,
 * attached to the media file of the same base name in the same folder when there is one (on the
 * desktop the folder is asked; in a browser, among the files dropped with it), else to none, which
 * the player says.
 */
import { invokeCommand } from '../../core/host_bridge';
import { translate } from '../../core/i18n';
import { baseName, MEDIA_EXTENSIONS, mimeForName, type MediaFile } from '../../core/media_types';
import { stripExtension } from '../names';
import { newId } from '../transcript';
import type { OpenedJob } from '../project';
import { SubtitleSyntaxError } from './subtitle_text';
import { subtitleKind, subtitleTranscript } from './subtitle_transcript';

/** The failure in the user's language, naming the line. */
function readable(error: unknown): unknown {
  if (!(error instanceof SubtitleSyntaxError)) return error;
  if (error.problem === 'empty') return new Error(translate('err.subtitleEmpty'));
  const key = error.problem === 'header' ? 'err.subtitleHeader' : 'err.subtitleTime';
  return new Error(translate(key, { line: error.line, text: error.text.slice(0, 60) }));
}

/** A finished job from a subtitle file's text; `media` is the file it belongs to, if known. */
export function subtitleJob(text: string, fileName: string, engine: string, media?: MediaFile): OpenedJob {
  const kind = subtitleKind(fileName);
  if (!kind) throw new Error(`not a subtitle file: ${fileName}`);
  let transcript;
  try {
    transcript = subtitleTranscript(text, kind, new Date().toISOString());
  } catch (error) {
    throw readable(error);
  }
  const job: OpenedJob & { file?: File } = {
    id: newId(),
    name: media?.name ?? fileName,
    size: media?.size ?? 0,
    mime: media?.mime ?? '',
    engine,
    language: 'auto',
    transcript,
    status: 'done',
    progress: 100,
    dirty: false,
  };
  if (media?.path) job.path = media.path;
  if (media?.file) job.file = media.file;
  return job;
}

/** The paths a media file beside the subtitle file could have: its base name with every media extension. */
export function siblingCandidates(path: string): string[] {
  const stem = stripExtension(path);
  return MEDIA_EXTENSIONS.flatMap((extension) => [`${stem}.${extension}`, `${stem}.${extension.toUpperCase()}`]);
}

/** The first media file beside the path that exists, with its size. */
async function mediaBeside(path: string): Promise<MediaFile | undefined> {
  for (const candidate of siblingCandidates(path)) {
    try {
      const size = await invokeCommand<number>('file_size', { path: candidate });
      const name = baseName(candidate);
      return { name, path: candidate, size, mime: mimeForName(name) };
    } catch {
      // Not there: try the next extension.
    }
  }
  return undefined;
}

/** Desktop: opens a subtitle file by path, with the media file beside it when there is one. */
export async function openSubtitlePath(path: string, engine: string): Promise<OpenedJob> {
  const text = await invokeCommand<string>('read_text_file', { path });
  return subtitleJob(text, baseName(path), engine, await mediaBeside(path));
}

/** Browser: opens a subtitle file, with a media file of the same base name among `others`. */
export async function openSubtitleFile(file: File, others: readonly MediaFile[], engine: string): Promise<OpenedJob> {
  const stem = stripExtension(file.name);
  const media = others.find((candidate) => stripExtension(candidate.name) === stem);
  return subtitleJob(await file.text(), file.name, engine, media);
}
