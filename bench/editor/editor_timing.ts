/**
 * What the editor benchmark reads from the running page: the latency of each interaction (the Event
 * Timing API's duration, and the time from the input event to the frame after it) and, from a
 * performance trace, the main thread's work that each keystroke caused.
 */
import type { Page } from 'puppeteer-core';

/** The page's name for what it records; installed once per page. */
const RECORD = '__qmrBenchInput';

export interface InputRecord {
  /** Milliseconds from each keydown or click to the end of the frame after it. */
  toNextFrame: number[];
  /** Event Timing durations of the interactions at or above the API's 16 ms floor. */
  slowInteractions: number[];
  interactions: number;
}

/**
 * Starts recording every keydown and click: its time to the next frame (a frame callback, then a
 * task after that frame), and the Event Timing entries, which the browser reports only from 16 ms.
 */
export async function startInputRecord(page: Page): Promise<void> {
  await page.evaluate((name) => {
    const record = { toNextFrame: [] as number[], byInteraction: new Map<number, number>(), interactions: 0 };
    const onInput = (event: Event) => {
      record.interactions += 1;
      const start = event.timeStamp;
      requestAnimationFrame(() => setTimeout(() => record.toNextFrame.push(performance.now() - start)));
    };
    window.addEventListener('keydown', onInput, true);
    window.addEventListener('click', onInput, true);
    const observer = new PerformanceObserver((list) => {
      for (const entry of list.getEntries() as PerformanceEventTiming[]) {
        const id = (entry as PerformanceEventTiming & { interactionId?: number }).interactionId ?? 0;
        if (id > 0) record.byInteraction.set(id, Math.max(record.byInteraction.get(id) ?? 0, entry.duration));
      }
    });
    observer.observe({ type: 'event', durationThreshold: 16 } as PerformanceObserverInit);
    const stop = () => {
      window.removeEventListener('keydown', onInput, true);
      window.removeEventListener('click', onInput, true);
      observer.disconnect();
    };
    (window as unknown as Record<string, unknown>)[name] = { record, stop };
  }, RECORD);
}

export async function takeInputRecord(page: Page): Promise<InputRecord> {
  // Let the last frame and the observer's queue drain.
  await new Promise((resolve) => setTimeout(resolve, 300));
  return page.evaluate((name) => {
    const holder = (window as unknown as Record<string, { record: { toNextFrame: number[]; byInteraction: Map<number, number>; interactions: number }; stop(): void }>)[name];
    const { record } = holder;
    holder.stop();
    return { toNextFrame: record.toNextFrame, slowInteractions: [...record.byInteraction.values()], interactions: record.interactions };
  }, RECORD);
}

/** The value below which that share of the values lies (nearest rank). */
export function percentile(values: readonly number[], share: number): number {
  if (values.length === 0) return Number.NaN;
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.min(sorted.length - 1, Math.max(0, Math.ceil(share * sorted.length) - 1))];
}

/**
 * Percentiles of the Event Timing durations over all interactions, where the ones the browser did not
 * report (under 16 ms) count as 0: a percentile of 0 reads "under 16 ms".
 */
export function eventTimingPercentile(record: InputRecord, share: number): number {
  const unreported = Math.max(0, record.interactions - record.slowInteractions.length);
  return percentile([...record.slowInteractions, ...new Array<number>(unreported).fill(0)], share);
}

interface TraceEvent {
  name: string;
  ph: string;
  ts: number;
  dur?: number;
  tdur?: number;
  pid: number;
  tid: number;
  args?: { data?: { type?: string; url?: string }; name?: string };
}

const KEY_EVENTS = new Set(['keydown', 'keypress', 'textInput', 'beforeinput', 'input', 'keyup']);
/** Script run outside event handlers: timers, frame and idle callbacks, promise jobs, observers. */
const SCRIPT = new Set(['FunctionCall', 'TimerFire', 'FireAnimationFrame', 'FireIdleCallback', 'RunMicrotasks']);
/** The rendering steps of a frame on the main thread. */
const RENDERING = new Set(['UpdateLayoutTree', 'Layout', 'PrePaint', 'Paint', 'Layerize', 'UpdateLayer', 'HitTest']);

/**
 * Main-thread milliseconds (thread time) per keystroke from a trace: its key and input event handlers (with the
 * React rendering they run), and the script and the style, layout and paint work that follow until
 * the next keystroke. Other events' handlers (the audio element's time updates) are left out; the
 * frames they cause are not, so a keystroke that shares a frame with one pays for both.
 */
export function workPerKeystroke(trace: { traceEvents: TraceEvent[] }): number[] {
  const events = trace.traceEvents;
  // The page's main thread is the renderer thread that received the keys.
  const mainThread = events
    .filter((event) => event.name === 'thread_name' && event.args?.name === 'CrRendererMain')
    .map((thread) => ({ thread, keys: keydowns(events, thread) }))
    .sort((a, b) => b.keys - a.keys)[0]?.thread;
  if (!mainThread) return [];
  const onThread = events.filter((event) => event.ph === 'X' && event.pid === mainThread.pid && event.tid === mainThread.tid);
  const own = onThread
    .filter((event) => event.name === 'EventDispatch' || SCRIPT.has(event.name) || RENDERING.has(event.name))
    .sort((a, b) => a.ts - b.ts);
  const benchScript = onThread.filter(isBenchScript).sort((a, b) => a.ts - b.ts);

  const keystrokes: number[] = [];
  let outerEnd = 0;
  for (const event of own) {
    // Work nested in an event already counted (or left out) belongs to it.
    if (event.ts < outerEnd) continue;
    outerEnd = event.ts + (event.dur ?? 0);
    const type = event.args?.data?.type;
    if (event.name === 'EventDispatch' && type === 'keydown') keystrokes.push(0);
    if (keystrokes.length === 0) continue;
    if (event.name === 'EventDispatch' && !(type !== undefined && KEY_EVENTS.has(type))) continue;
    // Thread time where the trace has it: the machine's other work does not count against the page.
    keystrokes[keystrokes.length - 1] += (threadTime(event) - benchTimeWithin(event, benchScript)) / 1000;
  }
  return keystrokes;
}

function threadTime(event: TraceEvent): number {
  return event.tdur ?? event.dur ?? 0;
}

/** The benchmark's own listeners (its input record) run in the page too; their time is not the editor's. */
function isBenchScript(event: TraceEvent): boolean {
  return event.name === 'FunctionCall' && (event.args?.data?.url ?? '').startsWith('pptr:');
}

function benchTimeWithin(outer: TraceEvent, benchScript: readonly TraceEvent[]): number {
  const end = outer.ts + (outer.dur ?? 0);
  let total = 0;
  for (const event of benchScript) {
    if (event.ts >= end) break;
    if (event.ts >= outer.ts) total += threadTime(event);
  }
  return total;
}

function keydowns(events: TraceEvent[], thread: TraceEvent): number {
  let count = 0;
  for (const event of events) {
    if (event.pid === thread.pid && event.tid === thread.tid && event.name === 'EventDispatch' && event.args?.data?.type === 'keydown') count += 1;
  }
  return count;
}
