/**
 * The jobs as the document screens (the editor, the player, the export dialog) see them. The view
 * that shows one of these screens hands over its job list through this interface, so that documents
 * never reach up into the job queue that keeps the list.
 */
import type { MediaFile } from '../core/media_types';
import type { ReadableStore } from '../core/use_store';
import type { ProjectJob } from './project';
import type { Transcript } from './transcript';

/** A job with what its document screens read: the media, the transcript, whether it is saved. */
export interface DocumentJob extends ProjectJob {
  id: string;
  file?: File;
  /** The transcript has changes that no project file holds. */
  dirty?: boolean;
}

export interface DocumentJobsState {
  jobs: readonly DocumentJob[];
  /** Replaces the transcript by the change's result and marks the job unsaved; no transcript, no change. */
  editTranscript(id: string, change: (transcript: Transcript) => Transcript): void;
  /** Gives a job the media file its transcript belongs to (opened subtitles whose media was not found). */
  attachMedia?(id: string, media: MediaFile): void;
}

/** A readable, watchable job list: the job store as a document screen may use it. */
export type DocumentJobs = ReadableStore<DocumentJobsState>;

export function findJob(state: DocumentJobsState, jobId: string): DocumentJob | undefined {
  return state.jobs.find((job) => job.id === jobId);
}
