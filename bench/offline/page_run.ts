/**
 * One offline job on the page's WebAssembly runtime, as a user of the web UI runs it in Debian's
 * Chromium: the built UI served cross-origin isolated (so the runtime gets its threads, as in the
 * desktop web view), the file added through "Add files", the job started by itself, and the model
 * hub answered from a folder on disk. The browser's processes are sampled for memory and processor
 * time while the job runs.
 */
import { readFileSync, statSync } from 'node:fs';
import { relative, resolve } from 'node:path';
import type { HTTPRequest, Page } from 'puppeteer-core';
import { launchChromium } from '../../e2e/browser_ui';
import { serveFolder } from '../../e2e/static_server';
import { DEFAULT_HUB_PREFIX } from '../../ui/core/service_config';
import type { WhisperStats } from '../../ui/transcription/whisper_stats';
import { sampleProcessTree, type TreeUsage } from '../process_tree';

export interface PageRun {
  /** From the click on "Add files" to the finished job. */
  wallSeconds: number;
  audioSeconds: number;
  /** Seconds the job spent in each status, seen from outside every quarter of a second. */
  statusSeconds: Record<string, number>;
  stats: WhisperStats;
  usage: TreeUsage;
}

const ISOLATED = { 'Cross-Origin-Opener-Policy': 'same-origin', 'Cross-Origin-Embedder-Policy': 'require-corp' };
const POLL_MS = 250;

/** The hub's "<repository>/resolve/<revision>/<file>" answered from the repository's folder. */
function answerFromHub(request: HTTPRequest, repositories: Record<string, string>): void {
  const match = /^(.+?)\/resolve\/[^/]+\/(.+)$/.exec(decodeURIComponent(new URL(request.url()).pathname).slice(1));
  const folder = match ? repositories[match[1]] : undefined;
  const file = folder && resolve(folder, match![2]);
  const cors = { 'Access-Control-Allow-Origin': '*', 'Cross-Origin-Resource-Policy': 'cross-origin' };
  if (!file || relative(folder, file).startsWith('..') || !statSync(file, { throwIfNoEntry: false })?.isFile()) {
    void request.respond({ status: 404, headers: cors, body: '' });
    return;
  }
  if (request.method() === 'OPTIONS') {
    void request.respond({ status: 204, headers: { ...cors, 'Access-Control-Allow-Headers': '*' } });
    return;
  }
  const body = readFileSync(file);
  void request.respond({
    status: 200,
    headers: { ...cors, 'Content-Length': String(body.length) },
    contentType: 'application/octet-stream',
    body: request.method() === 'HEAD' ? '' : body,
  });
}

type JobView = { status: string; error?: string; duration?: number };

function jobOf(page: Page): Promise<JobView> {
  return page.evaluate(() => {
    const state = window.__qmrTest!.jobStore.getState();
    const job = state.jobs.find((entry) => entry.id === state.selected)!;
    return { status: job.status, error: job.error, duration: job.transcript?.duration };
  });
}

export async function runPage(options: {
  ui: string;
  audio: string;
  size: string;
  repositories: Record<string, string>;
  timeoutMs: number;
}): Promise<PageRun> {
  const site = await serveFolder(options.ui, ISOLATED);
  const browser = await launchChromium();
  const sampler = sampleProcessTree(browser.process()!.pid!);
  try {
    const page = await browser.newPage();
    await page.setViewport({ width: 1280, height: 820 });
    await page.setRequestInterception(true);
    page.on('request', (request) => {
      if (request.url().startsWith(DEFAULT_HUB_PREFIX)) answerFromHub(request, options.repositories);
      else void request.continue();
    });
    await page.goto(`${site.url}/?test-hooks`);
    await page.waitForSelector('.main-window');
    await page.evaluate((size) => {
      window.__qmrTest!.settingsStore.getState().set({ engine: 'whisper-local', whisperModel: size, audioLang: 'auto', autoStart: true });
    }, options.size);

    const started = performance.now();
    const [chooser] = await Promise.all([page.waitForFileChooser(), page.click('.top-bar .btn-primary')]);
    await chooser.accept([options.audio]);
    const statusSeconds: Record<string, number> = {};
    let last = performance.now();
    let job: JobView = { status: 'ready' };
    while (job.status !== 'done' && job.status !== 'error') {
      if (performance.now() - started > options.timeoutMs) throw new Error(`the page's job did not end in time (${job.status})`);
      await new Promise((wait) => setTimeout(wait, POLL_MS));
      job = await jobOf(page).catch(() => job);
      const now = performance.now();
      statusSeconds[job.status] = (statusSeconds[job.status] ?? 0) + (now - last) / 1000;
      last = now;
    }
    const wallSeconds = (performance.now() - started) / 1000;
    if (job.status !== 'done') throw new Error(`the page's job failed: ${job.error}`);
    const stats = await page.evaluate(() => window.__qmrTest!.lastWhisperStats());
    if (!stats) throw new Error('the page ran no offline model');
    return { wallSeconds, audioSeconds: job.duration ?? 0, statusSeconds, stats, usage: sampler.stop() };
  } finally {
    sampler.stop();
    await browser.close();
    await site.close();
  }
}
