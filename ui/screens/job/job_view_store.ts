/**
 * Which job's export dialog is open (one at a time, over that job's view), and where the focus goes
 * once a run the user started or cancelled has changed the view under it.
 */
import { createStore } from '../../core/store';

/** The progress card's Cancel button, or the button that starts a transcription. */
export type RunControl = 'cancel' | 'transcribe';

export interface JobViewState {
  exportJobId: string | null;
  focusRequest: { jobId: string; control: RunControl } | null;
}

export const jobViewStore = createStore<JobViewState>(() => ({ exportJobId: null, focusRequest: null }));

export function requestRunFocus(jobId: string, control: RunControl): void {
  jobViewStore.setState({ focusRequest: { jobId, control } });
}

export function clearRunFocus(jobId: string): void {
  if (jobViewStore.getState().focusRequest?.jobId === jobId) jobViewStore.setState({ focusRequest: null });
}
