/**
 * Keystrokes held back from the transcript while the user types. Handing every keystroke to the job
 * store redraws the editor, the toolbar and the job list each time; the text area already shows what
 * was typed, so the transcript takes it when typing pauses, or at once when anything else is about to
 * read it (every edit command, a click, a shortcut, leaving the row).
 *
 * The undo history still sees the typing as it happened: the text at every word end and at every
 * switch between writing and erasing is handed over as a keystroke of its own.
 */
import { typedChange } from './edit_history';

export interface TypedText {
  jobId: string;
  segmentId: string;
  text: string;
  /** Where the caret stands after this text was typed. */
  caret: number;
}

export class TypingDraft {
  /** Texts that end a step, oldest first, not yet handed over. */
  private steps: TypedText[] = [];
  /** The row's text as it stands. */
  private current: TypedText | null = null;
  private lastInsertion = '';
  private erasing = false;
  private timer: ReturnType<typeof setTimeout> | undefined;
  /** Milliseconds (`Date.now`) of the last keystroke. */
  private lastKeystroke = 0;

  constructor(
    private readonly commit: (typed: TypedText) => void,
    private readonly pauseMs: number,
  ) {}

  /** A keystroke's result in a row, given the row's text before it. */
  add(typed: TypedText, textBefore: string): void {
    if (this.current && (this.current.jobId !== typed.jobId || this.current.segmentId !== typed.segmentId)) this.flush();
    const { inserted, erasing } = typedChange(textBefore, typed.text);
    // A blank typed last ended a word; a switch between writing and erasing ends the step before it.
    if (this.current && (/\s/.test(this.lastInsertion) || erasing !== this.erasing)) this.steps.push(this.current);
    this.current = typed;
    this.lastInsertion = inserted;
    this.erasing = erasing;
    // One timer for the whole stretch of typing: setting a new one at every keystroke costs more than
    // the keystroke's own handling.
    this.lastKeystroke = Date.now();
    this.timer ??= setTimeout(this.onTimer, this.pauseMs);
  }

  /** Hands the typing over once it has paused long enough, or waits for the rest of the pause. */
  private readonly onTimer = () => {
    const left = this.pauseMs - (Date.now() - this.lastKeystroke);
    if (left > 0) this.timer = setTimeout(this.onTimer, left);
    else this.flush();
  };

  /** Whether the row has typing the transcript has not taken yet. */
  holds(segmentId: string): boolean {
    return this.current?.segmentId === segmentId;
  }

  /** Hands everything held over to the transcript. */
  flush(): void {
    clearTimeout(this.timer);
    this.timer = undefined;
    const steps = this.current ? [...this.steps, this.current] : this.steps;
    this.steps = [];
    this.current = null;
    this.lastInsertion = '';
    for (const step of steps) this.commit(step);
  }
}
