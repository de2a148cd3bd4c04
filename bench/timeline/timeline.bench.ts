/**
 * The waveform timeline in the real app, on transcripts of 1 hour and 20 hours whose peaks are
 * cached (as after a transcription or an earlier opening):
 *
 * - open: from selecting the job to the waveform painted (goal < 500 ms at 20 h), and the part of
 *   it from the timeline drawn to its waveform painted; also the host's answer alone for the
 *   opening view and for the whole file;
 * - frames while playing, then while zooming with the wheel during playback: per frame, the
 *   script of the frame's callbacks (the timeline paints in them: canvas commands included) and
 *   the main thread's whole work (Performance.getMetrics' task time over the frames), p95 and
 *   median (goal ≤ 16 ms); the interval between frames;
 * - typing 200 keystrokes in a row while the audio plays: how often the timeline's base was painted
 *   (it must not be painted per keystroke).
 * Run: bench/timeline/run.sh.
 */
import { linkSync, mkdirSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import type { CDPSession, Page } from 'puppeteer-core';
import { afterAll, beforeAll, bench } from 'vitest';
import { launchApp, type RunningApp } from '../../e2e/launch_app';
import { addHiddenJob } from '../editor/hidden_job';
import { longTranscript } from '../editor/long_transcript';
import { percentile } from '../editor/editor_timing';
import { median } from '../stats';
import { writePeakEntry } from './peak_entries';

const audio = process.env.QMR_BENCH_AUDIO ?? '';
const results = process.env.QMR_BENCH_RESULTS ?? '';
if (!audio) throw new Error('run through bench/timeline/run.sh (QMR_BENCH_AUDIO)');

const RUNS = 5;
const options = { iterations: 1, warmupIterations: 0, time: 0, warmupTime: 0 };
const SIZES = [
  { hours: 1, segments: 600 },
  { hours: 20, segments: 5000 },
];
const pause = (ms: number) => new Promise((resolve) => setTimeout(resolve, ms));

let app: RunningApp;
let cdp: CDPSession;
let home: string;
const media: Record<number, string> = {};
const figures: Record<string, unknown> = {};

beforeAll(async () => {
  home = mkdtempSync(join(tmpdir(), 'qmr-bench-timeline-'));
  const data = join(home, 'data', 'app.quillmere.desktop');
  mkdirSync(data, { recursive: true });
  for (const { hours } of SIZES) {
    // The same three hours of audio under another name: the player plays it, the cache says how long it is.
    media[hours] = join(home, `${hours}h.mp3`);
    linkSync(audio, media[hours]);
    writePeakEntry(data, media[hours], hours * 3600);
  }
  app = await launchApp({ home, env: { QMR_TEST_HOOKS: '1' } });
  cdp = await app.page.createCDPSession();
  await cdp.send('Performance.enable');
  await recordFrames(app.page);
}, 300_000);

afterAll(async () => {
  console.log(JSON.stringify(figures, null, 2));
  if (results) writeFileSync(results, `${JSON.stringify(figures, null, 2)}\n`);
  await app?.close();
  rmSync(home, { recursive: true, force: true });
});

/** Frame callbacks timed and grouped by frame; base paints of the timeline counted. Bench-only instruments. */
async function recordFrames(page: Page): Promise<void> {
  await page.evaluate(() => {
    const scope = window as unknown as { __frames: Map<number, number>; __basePaints: number };
    scope.__frames = new Map();
    scope.__basePaints = 0;
    const original = window.requestAnimationFrame.bind(window);
    window.requestAnimationFrame = (callback) =>
      original((stamp) => {
        const started = performance.now();
        callback(stamp);
        scope.__frames.set(stamp, (scope.__frames.get(stamp) ?? 0) + performance.now() - started);
      });
    const getContext = HTMLCanvasElement.prototype.getContext;
    HTMLCanvasElement.prototype.getContext = function (this: HTMLCanvasElement, ...args: Parameters<typeof getContext>) {
      if (this.classList.contains('timeline-base')) scope.__basePaints += 1;
      return getContext.apply(this, args);
    } as typeof getContext;
  });
}

function addJob(page: Page, hours: number, segments: number): Promise<string> {
  return addHiddenJob(page, `bench-${hours}h`, longTranscript({ segments, duration: hours * 3600 }), media[hours]);
}

/** Selects the job; answers the time to the waveform painted, and the part after the timeline appeared. */
async function timeOpening(page: Page, id: string): Promise<{ totalMs: number; timelineMs: number }> {
  await pause(500);
  return page.evaluate(
    (id) =>
      new Promise<{ totalMs: number; timelineMs: number }>((done) => {
        const started = performance.now();
        let mounted = 0;
        window.__qmrTest!.jobStore.getState().select(id);
        const check = () => {
          if (!mounted && document.querySelector('.timeline-track')) mounted = performance.now();
          if (!document.querySelector('.timeline-track[data-wave="ready"]')) return void requestAnimationFrame(check);
          // The frame after the peaks arrived paints them.
          requestAnimationFrame(() => {
            const end = performance.now();
            done({ totalMs: end - started, timelineMs: end - mounted });
          });
        };
        check();
      }),
    id,
  );
}

async function hostAnswerMs(page: Page, path: string, end: number, columns: number): Promise<number> {
  const times: number[] = [];
  for (let run = 0; run < RUNS; run++) {
    times.push(
      await page.evaluate(
        async (path, end, columns) => {
          const started = performance.now();
          await window.__qmrHost!.invoke('audio_peaks', { path, start: 0, end, columns });
          return performance.now() - started;
        },
        path,
        end,
        columns,
      ),
    );
  }
  return median(times);
}

interface FrameFigures {
  frames: number;
  callbackP95: number;
  callbackMedian: number;
  intervalP95: number;
  taskPerFrameMs: number;
}

/** Runs `act` and answers what the frames meanwhile cost. */
async function measureFrames(page: Page, act: () => Promise<unknown>): Promise<FrameFigures> {
  await page.evaluate(() => (window as unknown as { __frames: Map<number, number> }).__frames.clear());
  const task = async () => (await cdp.send('Performance.getMetrics')).metrics.find((metric) => metric.name === 'TaskDuration')!.value;
  const before = await task();
  await act();
  const after = await task();
  const frames = await page.evaluate(() => [...(window as unknown as { __frames: Map<number, number> }).__frames.entries()]);
  const stamps = frames.map(([stamp]) => stamp).sort((a, b) => a - b);
  const intervals = stamps.slice(1).map((stamp, index) => stamp - stamps[index]);
  const work = frames.map(([, ms]) => ms);
  return {
    frames: frames.length,
    callbackP95: percentile(work, 0.95),
    callbackMedian: median(work),
    intervalP95: percentile(intervals, 0.95),
    taskPerFrameMs: ((after - before) * 1000) / Math.max(1, frames.length),
  };
}

bench(
  'timeline: open 1 h and 20 h, frames while playing and zooming, typing',
  async () => {
    const page = app.page;
    for (const { hours, segments } of SIZES) {
      const runs: { totalMs: number; timelineMs: number }[] = [];
      for (let run = 0; run < RUNS; run++) runs.push(await timeOpening(page, await addJob(page, hours, segments)));
      figures[`open${hours}h`] = {
        totalMs: median(runs.map((run) => run.totalMs)),
        timelineMs: median(runs.map((run) => run.timelineMs)),
        runs,
        hostOpeningViewMs: await hostAnswerMs(page, media[hours], 60, 3600),
        hostWholeFileMs: await hostAnswerMs(page, media[hours], hours * 3600, 4096),
      };
    }

    // The 20-hour job is shown: play, then zoom in and out with the wheel while playing.
    await page.click('.player-play');
    await page.waitForFunction(() => !document.querySelector('audio')!.paused, { timeout: 30_000 });
    figures.playing = await measureFrames(page, () => pause(4000));
    const box = (await (await page.$('.timeline-track'))!.boundingBox())!;
    await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
    figures.zooming = await measureFrames(page, async () => {
      for (let step = 0; step < 60; step++) {
        await page.mouse.wheel({ deltaY: step % 30 < 15 ? -240 : 240 });
        await pause(50);
      }
    });

    // Typing in a row in view while the audio plays.
    await page.click('.segment-row textarea');
    await page.keyboard.press('End');
    const paintsBefore = await page.evaluate(() => (window as unknown as { __basePaints: number }).__basePaints);
    const keystrokes = 200;
    for (let key = 0; key < keystrokes; key++) {
      await page.keyboard.type('so we met on thursday '[key % 22]);
      await pause(45);
    }
    await pause(600);
    const paints = (await page.evaluate(() => (window as unknown as { __basePaints: number }).__basePaints)) - paintsBefore;
    figures.typing = { keystrokes, basePaints: paints };
    await page.click('.player-play');
  },
  options,
);
