import { createContext, useContext } from 'react';
import type { DocumentJobs } from '../document_jobs';
import type { EditorStore } from './editor_store';
import type { PlayerControl } from './player_control';

/** What every part of one editor shares: the job it edits and the list it is in, its view state and its player. */
export interface EditorContextValue {
  jobId: string;
  jobs: DocumentJobs;
  store: EditorStore;
  player: PlayerControl;
}

export const EditorContext = createContext<EditorContextValue | null>(null);

export function useEditor(): EditorContextValue {
  const value = useContext(EditorContext);
  if (!value) throw new Error('editor parts must be drawn inside the transcript editor');
  return value;
}
