/**
 * Progress of a command-line run on stderr: one line redrawn in place on a terminal, plain lines
 * when stderr goes to a file or a pipe (one per step and per tenth of a step, so logs stay short, and
 * per percent below the first tenth, so that a long file shows it moves).
 */
import type { AudioPosition, JobStatus } from './job';
import { audioPositionClocks, progressPercentText } from './progress_text';

export interface ProgressView {
  status: JobStatus;
  /** 0–100 */
  progress: number;
  detail?: string;
  position?: AudioPosition;
}

const STATUS_WORDS: Partial<Record<JobStatus, string>> = {
  queued: 'queued',
  decoding: 'decoding',
  model: 'loading the model',
  uploading: 'uploading',
  transcribing: 'transcribing',
  waiting: 'waiting for the service',
};

const BAR_CELLS = 24;
const CLEAR_LINE = '\r\u001b[K';

function clamped(progress: number): number {
  return Math.min(100, Math.max(0, Number.isFinite(progress) ? progress : 0));
}

function percent(progress: number): number {
  return Math.round(clamped(progress));
}

function statusText(view: ProgressView): string {
  const word = STATUS_WORDS[view.status] ?? view.status;
  const parts = [word];
  if (view.detail) parts.push(view.detail);
  if (view.position) {
    const { reached, total } = audioPositionClocks(view.position);
    parts.push(`${reached} of ${total}`);
  }
  return parts.join(' ');
}

/** "talk.mp3 [##########--------------]  42% transcribing 2/6", cut to the terminal's width. */
export function progressBarLine(name: string, view: ProgressView, columns = 80): string {
  const pct = percent(view.progress);
  const filled = Math.round((pct / 100) * BAR_CELLS);
  const bar = `[${'#'.repeat(filled)}${'-'.repeat(BAR_CELLS - filled)}]`;
  const line = `${name} ${bar} ${progressPercentText(view.progress).padStart(4)} ${statusText(view)}`;
  // One column less than the width, so that the cursor never wraps to a new line.
  return [...line].slice(0, Math.max(10, columns - 1)).join('');
}

/** "talk.mp3: transcribing 2/6 40%", "talk.mp3: transcribing 1:24:00 of 20:00:00 7.0%" */
export function progressPlainLine(name: string, view: ProgressView): string {
  return `${name}: ${statusText(view)} ${progressPercentText(view.progress)}`;
}

export interface ProgressReporter {
  update(view: ProgressView): void;
  /** Removes the redrawn line before the run's own messages. */
  clear(): void;
}

export function progressReporter(name: string, terminal: boolean, write: (text: string) => void, columns = 80): ProgressReporter {
  let shown = '';
  let lastKey = '';
  return {
    update(view) {
      if (!STATUS_WORDS[view.status]) return;
      if (terminal) {
        const line = progressBarLine(name, view, columns);
        if (line !== shown) write(CLEAR_LINE + line);
        shown = line;
        return;
      }
      // A line per tenth of a step, and per percent below the first tenth, where a long file dwells.
      const done = clamped(view.progress);
      const step = done < 10 ? Math.floor(done) : 10 * Math.floor(done / 10);
      const key = `${view.status} ${view.detail ?? ''} ${step}%`;
      if (key !== lastKey) write(`${progressPlainLine(name, view)}\n`);
      lastKey = key;
    },
    clear() {
      if (terminal && shown) write(CLEAR_LINE);
      shown = '';
    },
  };
}
