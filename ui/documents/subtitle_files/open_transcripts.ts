/**
 * "Open transcript": project files and subtitle files, chosen together, each opened as a job. When
 * any one cannot be read, the whole choice fails with that file's error, as for projects alone.
 */
import { invokeCommand, isDesktop, openFileDialog } from '../../core/host_bridge';
import { chooseBrowserFiles, dialogPaths } from '../files';
import { parseProject, PROJECT_EXTENSION, type OpenedJob } from '../project';
import { openSubtitleFile, openSubtitlePath } from './open_subtitles';
import { subtitleKind } from './subtitle_transcript';

export interface OpenDialogLabels {
  /** Projects and subtitles together, the filter shown first. */
  all: string;
  projects: string;
  subtitles: string;
}

const SUBTITLE_EXTENSIONS = ['srt', 'vtt'];

/** Opens a transcript file by path (desktop): a project, or subtitles with their media file. */
export async function openTranscriptPath(path: string, engine: string): Promise<OpenedJob> {
  if (subtitleKind(path)) return openSubtitlePath(path, engine);
  return parseProject(await invokeCommand<string>('read_text_file', { path }), path);
}

export async function openTranscriptFiles(labels: OpenDialogLabels, engine: string): Promise<OpenedJob[]> {
  if (isDesktop()) {
    const answer = await openFileDialog({
      multiple: true,
      filters: [
        { name: labels.all, extensions: [PROJECT_EXTENSION, ...SUBTITLE_EXTENSIONS] },
        { name: labels.projects, extensions: [PROJECT_EXTENSION] },
        { name: labels.subtitles, extensions: SUBTITLE_EXTENSIONS },
      ],
    });
    return Promise.all(dialogPaths(answer).map((path) => openTranscriptPath(path, engine)));
  }
  const files = await chooseBrowserFiles(`.${PROJECT_EXTENSION},.srt,.vtt,application/json`, true);
  return Promise.all(files.map(async (file) => (subtitleKind(file.name) ? openSubtitleFile(file, [], engine) : parseProject(await file.text()))));
}
