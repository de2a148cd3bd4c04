/**
 * Files the user picks or drops, turned into media records for the job list. Dropped project files
 * are routed to the project opener instead.
 */
import { invokeCommand, isDesktop, openFileDialog } from './host_bridge';
import { baseName, MEDIA_EXTENSIONS, mimeForName, type MediaFile } from './media_types';

/** What the browser's file input accepts: every media extension, then any audio or video type. */
export const BROWSER_ACCEPT = `${MEDIA_EXTENSIONS.map((extension) => `.${extension}`).join(',')},audio/*,video/*`;

const PROJECT_SUFFIX = '.qmr';

async function fileSize(path: string): Promise<number> {
  try {
    return await invokeCommand<number>('file_size', { path });
  } catch {
    // An unknown size only leaves the size text empty; the file is still added.
    return 0;
  }
}

/** Media records for local paths; the sizes are asked in parallel and the order is kept. */
export function mediaFromPaths(paths: readonly string[]): Promise<MediaFile[]> {
  return Promise.all(
    paths.map(async (path) => {
      const name = baseName(path);
      return { name, path, size: await fileSize(path), mime: mimeForName(name) };
    }),
  );
}

export function mediaFromBrowserFiles(files: Iterable<File>): MediaFile[] {
  return Array.from(files, (file) => ({
    name: file.name,
    file,
    size: file.size,
    mime: file.type || mimeForName(file.name),
  }));
}

function dialogPaths(chosen: string | string[] | null | undefined): string[] {
  if (!chosen) return [];
  return Array.isArray(chosen) ? chosen : [chosen];
}

/** Lets the browser user choose files through a hidden file input; empty when cancelled. */
function pickBrowserFiles(): Promise<File[]> {
  return new Promise((resolve) => {
    const input = document.createElement('input');
    input.type = 'file';
    input.multiple = true;
    input.accept = BROWSER_ACCEPT;
    input.style.display = 'none';
    const finish = (files: File[]) => {
      input.remove();
      resolve(files);
    };
    input.addEventListener('change', () => finish(Array.from(input.files ?? [])), { once: true });
    // Browsers without the cancel event leave the promise pending on cancel; nothing waits on it.
    input.addEventListener('cancel', () => finish([]), { once: true });
    document.body.append(input);
    input.click();
  });
}

/**
 * Lets the user choose several media files: the native dialog in the desktop app, a file input in a
 * browser. Empty when cancelled.
 */
export async function pickMediaFiles(allFilesLabel: string, audioFilesLabel: string): Promise<MediaFile[]> {
  if (isDesktop()) {
    const chosen = await openFileDialog({
      multiple: true,
      filters: [
        { name: audioFilesLabel, extensions: [...MEDIA_EXTENSIONS] },
        { name: allFilesLabel, extensions: ['*'] },
      ],
    });
    return mediaFromPaths(dialogPaths(chosen));
  }
  return mediaFromBrowserFiles(await pickBrowserFiles());
}

export interface DroppedPathHandlers {
  /** Adds the media records as jobs, in one batch. */
  addMedia(files: MediaFile[]): void | Promise<void>;
  /** Opens one project or subtitle file and adds it as a job. */
  openProject(path: string): Promise<void>;
  /** Reports a project that could not be opened; the other files go on. */
  projectFailed(path: string, error: unknown): void;
}

export function isProjectPath(path: string): boolean {
  return path.toLowerCase().endsWith(PROJECT_SUFFIX);
}

/** SubRip and WebVTT files, opened like projects: as transcripts to correct. */
export function isSubtitlePath(path: string): boolean {
  return /\.(?:srt|vtt)$/i.test(path);
}

/** A subtitle file's folder and base name: a media file with the same one belongs to it. */
export function mediaStem(path: string): string {
  return path.replace(/\.[^./\\]*$/, '');
}

/**
 * Paths dropped on the desktop window: everything that is not a project becomes a job, whatever its
 * extension; the projects are opened afterwards, one by one.
 */
export async function routeDroppedPaths(paths: readonly string[], handlers: DroppedPathHandlers): Promise<void> {
  const opened = (path: string) => isProjectPath(path) || isSubtitlePath(path);
  const projects = paths.filter(opened);
  // A media file dropped with its subtitles is opened with them, not as a job of its own.
  const subtitleStems = new Set(paths.filter(isSubtitlePath).map(mediaStem));
  const media = paths.filter((path) => !opened(path) && !subtitleStems.has(mediaStem(path)));
  if (media.length > 0) await handlers.addMedia(await mediaFromPaths(media));
  for (const path of projects) {
    try {
      await handlers.openProject(path);
    } catch (error) {
      handlers.projectFailed(path, error);
    }
  }
}

/** Files dropped in a browser all become jobs, project files included. */
export async function routeDroppedFiles(
  files: Iterable<File>,
  addMedia: (files: MediaFile[]) => void | Promise<void>,
): Promise<void> {
  const media = mediaFromBrowserFiles(files);
  if (media.length > 0) await addMedia(media);
}
