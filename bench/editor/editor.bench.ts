/**
 * The transcript editor on a long transcript in the real app: 5,000 segments over three hours with
 * four speakers, and the same at 500 segments, so that the growth shows.
 *
 * - open: from selecting the job to the editor drawn and the thread free for input (goal < 500 ms);
 * - memory after opening: JS heap and DOM nodes (goal < 150 MB);
 * - typing 300 keystrokes through the DevTools protocol in a row in the middle, with follow audio on
 *   and the audio playing: each keystroke's Event Timing duration (the browser reports only from
 *   16 ms; goal p95 ≤ 16 ms), its time to the next frame, and the main thread's work it caused
 *   (handlers and rendering; goal p95 ≤ 4 ms). Three rounds, each in a fresh row: a p95 moves by
 *   1 to 2 ms from one round to the next on a small machine, so the median of the rounds is reported
 *   beside each round's;
 * - split, merge and replace-all (10,000 replacements at 5,000 segments) to the next frame: the
 *   Event Timing duration, from the key to the frame on screen (goal < 50 ms each), and until the
 *   thread is free after that frame (a frame callback, then a task), which also counts whatever
 *   ran before that task: a garbage collection, the figures counted after the frame;
 * - the same typing into a bare text area laid over the editor while the same audio plays, as the
 *   floor of the work per keystroke and of the latencies this machine's frames allow.
 * Run: bench/editor/run.sh (makes three hours of audio once).
 */
import { writeFileSync } from 'node:fs';
import type { CDPSession, Page } from 'puppeteer-core';
import { afterAll, beforeAll, bench } from 'vitest';
import { launchApp, type RunningApp } from '../../e2e/launch_app';
import { median } from '../stats';
import { eventTimingPercentile, percentile, startInputRecord, takeInputRecord, workPerKeystroke, type InputRecord } from './editor_timing';
import { addHiddenJob } from './hidden_job';
import { longTranscript } from './long_transcript';

const audio = process.env.QMR_BENCH_AUDIO ?? '';
const results = process.env.QMR_BENCH_RESULTS ?? '';
const traces = process.env.QMR_BENCH_TRACE ?? '';
/** QMR_BENCH_SILENT=1 types with the audio paused: what the playing audio costs the figures. */
const silent = process.env.QMR_BENCH_SILENT === '1';
const RUNS = 3;
const TYPING_ROUNDS = 3;
/** Split, merge and replace all are single interactions: more of them, for a median that holds. */
const OPERATION_RUNS = 7;
const KEYSTROKES = 300;
const KEY_GAP_MS = 45;
const SENTENCE = 'so we decided to move the meeting to thursday afternoon instead ';
const options = { iterations: 1, warmupIterations: 0, time: 0, warmupTime: 0 };
const GOALS = { openMs: 500, eventTimingP95: 16, workP95: 4, memoryMb: 150, operationMs: 50 };

if (!audio) throw new Error('run through bench/editor/run.sh (QMR_BENCH_AUDIO)');

interface Figures {
  segments: number;
  openMs: number[];
  heapMb: number;
  domNodes: number;
  /** Typing in a row in the middle, a round each. */
  rows: Typing[];
  /** The same typing in a bare text area over the editor, the audio still playing, after each round. */
  bares: Typing[];
  followedRows: number;
  operations: Record<'split' | 'merge' | 'replace', { frameMs: number[]; eventTimingMs: number[] }>;
  replacements: number;
}

const figures: Figures[] = [];
let app: RunningApp;
let cdp: CDPSession;

const pause = (ms: number) => new Promise((resolve) => setTimeout(resolve, ms));

beforeAll(async () => {
  app = await launchApp({ env: { QMR_TEST_HOOKS: '1' } });
  cdp = await app.page.createCDPSession();
  await cdp.send('Performance.enable');
}, 120_000);

afterAll(async () => {
  report();
  if (results) writeFileSync(results, `${JSON.stringify({ sizes: figures }, null, 2)}\n`);
  await app?.close();
});

/** Adds the job without showing it. */
function addJob(page: Page, segments: number): Promise<string> {
  return addHiddenJob(page, `bench-${segments}`, longTranscript({ segments, duration: 3 * 3600 }), audio);
}

/** Selects the job and waits for the rows drawn, a frame painted and the thread free again. */
async function timeOpening(page: Page, id: string): Promise<number> {
  await pause(500);
  const ms = await page.evaluate(
    (id) =>
      new Promise<number>((done) => {
        const started = performance.now();
        window.__qmrTest!.jobStore.getState().select(id);
        const shown = () => {
          if (!document.querySelector('.segment-row textarea')) return void requestAnimationFrame(shown);
          requestAnimationFrame(() => setTimeout(() => done(performance.now() - started)));
        };
        shown();
      }),
    id,
  );
  return ms;
}

async function memory(): Promise<{ heapMb: number; domNodes: number }> {
  await cdp.send('HeapProfiler.collectGarbage');
  const { metrics } = await cdp.send('Performance.getMetrics');
  const value = (name: string) => metrics.find((metric) => metric.name === name)?.value ?? Number.NaN;
  return { heapMb: value('JSHeapUsedSize') / 2 ** 20, domNodes: value('Nodes') };
}

/** The id of the drawn row nearest the middle of the view (leaving out `used`), after scrolling halfway down. */
async function middleRow(page: Page, used: ReadonlySet<string> = new Set()): Promise<string> {
  await page.evaluate(() => {
    const view = document.querySelector('.transcript-editor')!.closest<HTMLElement>('.job-view')!;
    view.scrollTop = view.scrollHeight / 2 - view.clientHeight / 2;
  });
  await pause(400);
  return page.evaluate((used) => {
    const middle = window.innerHeight / 2;
    const rows = [...document.querySelectorAll<HTMLElement>('.segment-row')].filter((row) => !used.includes(row.dataset.id!));
    rows.sort((a, b) => Math.abs(a.getBoundingClientRect().top - middle) - Math.abs(b.getBoundingClientRect().top - middle));
    return rows[0].dataset.id!;
  }, [...used]);
}

interface Typing {
  record: InputRecord;
  work: number[];
}

async function measureTyping(page: Page): Promise<{ rows: Typing[]; bares: Typing[]; followedRows: number }> {
  const rows: Typing[] = [];
  const bares: Typing[] = [];
  const activeIds = new Set<string>();
  const watch = setInterval(() => {
    void page
      .evaluate(() => document.querySelector('.segment-active')?.getAttribute('data-id') ?? '')
      .then((id) => activeIds.add(id))
      .catch(() => undefined);
  }, 500);
  const used = new Set<string>();
  for (let round = 0; round < TYPING_ROUNDS; round++) {
    const rowId = await middleRow(page, used);
    used.add(rowId);
    // Focusing the row first moves the audio to it, so that following the audio keeps the row in view.
    await page.click(`.segment-row[data-id="${rowId}"] textarea`);
    if (!silent) {
      await page.click('.player-play');
      await page.waitForFunction(() => !document.querySelector('audio')!.paused, { timeout: 30_000 });
      await page.click(`.segment-row[data-id="${rowId}"] textarea`);
    }
    await page.keyboard.press('End');
    rows.push(await typeWithTrace(page, rowId));
    bares.push(await typeInBareTextArea(page, round));
    if (!silent) {
      const stillPlaying = await page.evaluate(() => !document.querySelector('audio')!.paused);
      if (!stillPlaying) throw new Error('the audio stopped while typing');
      await page.click('.player-play');
    }
  }
  clearInterval(watch);
  return { rows, bares, followedRows: activeIds.size };
}

/**
 * Types the keystrokes into the focused field twice: traced, for the work each caused, then untraced,
 * for their latencies (a trace slows every event it records). The second run types into the longer
 * text the first one left.
 */
async function typeWithTrace(page: Page, name: string): Promise<Typing> {
  await page.tracing.start({ categories: ['devtools.timeline', 'disabled-by-default-devtools.timeline'] });
  await typeKeystrokes(page);
  const trace = Buffer.from((await page.tracing.stop()) ?? new Uint8Array());
  // QMR_BENCH_TRACE=prefix keeps each typing trace, for a look at where the time goes.
  if (traces) writeFileSync(`${traces}.${name}.json`, trace);
  await startInputRecord(page);
  await typeKeystrokes(page);
  return { record: await takeInputRecord(page), work: workPerKeystroke(JSON.parse(trace.toString('utf8'))) };
}

async function typeKeystrokes(page: Page): Promise<void> {
  for (let index = 0; index < KEYSTROKES; index++) {
    await page.keyboard.type(SENTENCE[index % SENTENCE.length]);
    await pause(KEY_GAP_MS);
  }
}

/**
 * The same typing into a bare text area laid over the editor, with the same audio playing: what the
 * browser's own text editing, event dispatch and painting cost on this machine meanwhile.
 */
async function typeInBareTextArea(page: Page, round: number): Promise<Typing> {
  await page.evaluate(() => {
    const area = document.createElement('textarea');
    area.id = 'bench-bare';
    area.style.cssText = 'position:fixed;inset-block-start:40%;inset-inline-start:30%;inline-size:40%;block-size:120px;z-index:99';
    document.body.append(area);
  });
  await page.click('#bench-bare');
  const typing = await typeWithTrace(page, `bare-${round}`);
  await page.evaluate(() => document.getElementById('bench-bare')?.remove());
  return typing;
}

function segmentCount(page: Page): Promise<number> {
  return page.evaluate(() => window.__qmrTest!.jobStore.getState().jobs[0].transcript!.segments.length);
}

/** One interaction's time to the next frame and its Event Timing duration (0 when under 16 ms). */
async function timeInteraction(page: Page, act: () => Promise<void>): Promise<{ frameMs: number; eventTimingMs: number }> {
  await startInputRecord(page);
  await act();
  const record = await takeInputRecord(page);
  return { frameMs: record.toNextFrame[0], eventTimingMs: eventTimingPercentile(record, 1) };
}

async function measure(segments: number): Promise<Figures> {
  const page = app.page;
  const openMs: number[] = [];
  let id = '';
  for (let run = 0; run < RUNS; run++) {
    id = await addJob(page, segments);
    openMs.push(await timeOpening(page, id));
  }
  const { heapMb, domNodes } = await memory();

  const typing = await measureTyping(page);

  const operations: Figures['operations'] = {
    split: { frameMs: [], eventTimingMs: [] },
    merge: { frameMs: [], eventTimingMs: [] },
    replace: { frameMs: [], eventTimingMs: [] },
  };
  const keep = (name: keyof Figures['operations'], timing: { frameMs: number; eventTimingMs: number }) => {
    operations[name].frameMs.push(timing.frameMs);
    operations[name].eventTimingMs.push(timing.eventTimingMs);
  };
  for (let run = 0; run < OPERATION_RUNS; run++) {
    const target = await middleRow(page);
    await page.click(`.segment-row[data-id="${target}"] textarea`);
    // Split between two words, so that the merge puts the text back as it was.
    await page.keyboard.down('Control');
    await page.keyboard.press('Home');
    for (let step = 0; step < 3; step++) await page.keyboard.press('ArrowRight');
    await page.keyboard.up('Control');
    keep('split', await timeInteraction(page, () => page.keyboard.press('Enter')));
    if ((await segmentCount(page)) !== segments + 1) throw new Error('Enter did not split the row');
    keep('merge', await timeInteraction(page, () => page.keyboard.press('Backspace')));
    if ((await segmentCount(page)) !== segments) throw new Error('Backspace did not merge the rows');
  }

  await page.keyboard.down('Control');
  await page.keyboard.press('f');
  await page.keyboard.up('Control');
  await page.keyboard.type('uh');
  await page.keyboard.press('Tab');
  await page.keyboard.type('ah');
  let replacements = 0;
  for (let run = 0; run < OPERATION_RUNS; run++) {
    await page.focus('.find-field:nth-of-type(2)');
    keep('replace', await timeInteraction(page, () => page.keyboard.press('Enter')));
    replacements = await page.evaluate(() => {
      const text = [...document.querySelectorAll('.toast')].map((toast) => toast.textContent ?? '').find((shown) => shown.endsWith('replacements'));
      return Number(text?.split(' ')[0] ?? 0);
    });
    // Back to the text with "uh" for the next run.
    await page.evaluate(() => (document.activeElement as HTMLElement | null)?.blur());
    await page.keyboard.down('Control');
    await page.keyboard.press('z');
    await page.keyboard.up('Control');
  }
  if (replacements !== segments * 2) throw new Error(`replace all made ${replacements} replacements, not ${segments * 2}`);

  return { segments, openMs, heapMb, domNodes, ...typing, operations, replacements };
}

function report(): void {
  const ms = (value: number) => (Number.isNaN(value) ? '   n/a' : `${value.toFixed(1).padStart(6)} ms`);
  const et = (value: number) => (value === 0 ? '  < 16 ms' : `${value.toFixed(0).padStart(6)} ms`);
  const SHARES = [0.5, 0.95, 0.99];
  /** Each percentile's median over the rounds, then each round's p95. */
  const overRounds = (rounds: Typing[], at: (typing: Typing, share: number) => number, show: (value: number) => string) =>
    `${SHARES.map((share) => show(median(rounds.map((typing) => at(typing, share))))).join(' ')}` +
    `   (p95 by round: ${rounds.map((typing) => show(at(typing, 0.95)).trim()).join(', ')})`;
  const typingLines = (rounds: Typing[], goals: boolean) => [
    `    Event Timing duration p50/p95/p99: ${overRounds(rounds, (typing, share) => eventTimingPercentile(typing.record, share), et)}` +
      `   at 16 ms or more: ${rounds.map((typing) => typing.record.slowInteractions.length).join(', ')} of ${rounds[0].record.interactions}` +
      (goals ? `   goal p95 ≤ ${GOALS.eventTimingP95} ms` : ''),
    `    input to next frame        p50/p95/p99: ${overRounds(rounds, (typing, share) => percentile(typing.record.toNextFrame, share), ms)}`,
    `    main-thread work per key   p50/p95/p99: ${overRounds(rounds, (typing, share) => percentile(typing.work, share), ms)}` +
      (goals ? `   goal p95 ≤ ${GOALS.workP95} ms` : ''),
  ];
  const lines: string[] = [];
  for (const figure of figures) {
    lines.push(
      `${figure.segments} segments, three hours, four speakers:`,
      `  open (select to drawn and idle), median of ${figure.openMs.length}: ${ms(median(figure.openMs))}   goal < ${GOALS.openMs} ms`,
      `  memory after opening: JS heap ${figure.heapMb.toFixed(1)} MB, ${figure.domNodes} DOM nodes   goal < ${GOALS.memoryMb} MB`,
      `  typing ${KEYSTROKES} keystrokes in a middle row, follow audio on, ${silent ? 'audio paused' : `audio playing (${figure.followedRows} rows heard)`};` +
        ` median of ${figure.rows.length} rounds, each in a fresh row:`,
      ...typingLines(figure.rows, true),
      `  the same typing in a bare text area over the editor${silent ? '' : ', the audio still playing'}, after each round (the floor):`,
      ...typingLines(figure.bares, false),
    );
    for (const [name, timing] of Object.entries(figure.operations)) {
      const label = name === 'replace' ? `replace all (${figure.replacements})` : name;
      lines.push(
        `  ${label.padEnd(24)} to next frame (Event Timing), median/max: ${et(median(timing.eventTimingMs))} ${et(Math.max(...timing.eventTimingMs))}` +
          `   goal < ${GOALS.operationMs} ms;   thread free after it, median/max: ${ms(median(timing.frameMs))} ${ms(Math.max(...timing.frameMs))}`,
      );
    }
  }
  console.log(lines.join('\n'));
}

// QMR_BENCH_SIZES=500 measures one size alone.
const SIZES = (process.env.QMR_BENCH_SIZES ?? '5000,500').split(',').map(Number);

for (const segments of SIZES) {
  bench(`editor with ${segments} segments`, async () => {
    figures.push(await measure(segments));
  }, options);
}
