/**
 * One offline job on the page's WebAssembly runtime, as a user of the web UI runs it in Debian's
 * Chromium: the built UI served cross-origin isolated (so the runtime gets its threads, as in the
 * desktop web view), the file added through "Add files", the job started by itself, and the model
 * hub answered from folders on disk. The browser's processes are sampled for memory and processor
 * time while the job runs.
 */
import { execFileSync } from 'node:child_process';
import { createReadStream, mkdtempSync, readFileSync, rmSync, statSync } from 'node:fs';
import { createServer } from 'node:https';
import type { AddressInfo } from 'node:net';
import { tmpdir } from 'node:os';
import { join, relative, resolve } from 'node:path';
import type { Page } from 'puppeteer-core';
import { launchChromium } from '../../e2e/browser_ui';
import { serveFolder } from '../../e2e/static_server';
import { DEFAULT_HUB_PREFIX } from '../../ui/core/service_config';
import type { WhisperStats } from '../../ui/transcription/whisper_stats';
import { sampleProcessTree, type TreeUsage } from '../process_tree';

const HUB_HOST = new URL(DEFAULT_HUB_PREFIX).hostname;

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
/** A job whose status and progress stay the same this long has stalled. */
const STALL_MS = 10 * 60_000;

interface Hub {
  /** Chromium's switches that send the hub's address here. */
  args: string[];
  close(): Promise<void>;
}

/**
 * The hub's "<repository>/resolve/<revision>/<file>" answered from the repositories' folders over
 * HTTPS on loopback, under the hub's own name (a certificate made for the run, which Chromium is
 * told to accept), so that the page fetches its model exactly as from the real hub.
 */
async function serveHub(repositories: Record<string, string>): Promise<Hub> {
  const keys = mkdtempSync(join(tmpdir(), 'qmr-bench-hub-'));
  execFileSync('openssl', ['req', '-x509', '-newkey', 'rsa:2048', '-nodes', '-days', '1', '-subj', `/CN=${HUB_HOST}`,
    '-keyout', join(keys, 'key.pem'), '-out', join(keys, 'cert.pem')], { stdio: 'ignore' });
  const server = createServer({ key: readFileSync(join(keys, 'key.pem')), cert: readFileSync(join(keys, 'cert.pem')) }, (request, response) => {
    const cors = { 'Access-Control-Allow-Origin': '*', 'Access-Control-Allow-Headers': '*', 'Cross-Origin-Resource-Policy': 'cross-origin' };
    if (request.method === 'OPTIONS') {
      response.writeHead(204, cors).end();
      return;
    }
    const match = /^(.+?)\/resolve\/[^/]+\/(.+)$/.exec(decodeURIComponent(new URL(request.url ?? '/', 'https://hub').pathname).slice(1));
    const folder = match ? repositories[match[1]] : undefined;
    const file = folder && resolve(folder, match![2]);
    if (!file || relative(folder, file).startsWith('..') || !statSync(file, { throwIfNoEntry: false })?.isFile()) {
      response.writeHead(404, cors).end();
      return;
    }
    response.writeHead(200, { ...cors, 'Content-Type': 'application/octet-stream', 'Content-Length': statSync(file).size });
    if (request.method === 'HEAD') response.end();
    else createReadStream(file).pipe(response);
  });
  await new Promise<void>((listening) => server.listen(0, '127.0.0.1', listening));
  const { port } = server.address() as AddressInfo;
  return {
    args: [`--host-resolver-rules=MAP ${HUB_HOST} 127.0.0.1:${port}`, '--ignore-certificate-errors'],
    async close() {
      server.closeAllConnections();
      await new Promise((closed) => server.close(closed));
      rmSync(keys, { recursive: true, force: true });
    },
  };
}

type JobView = { status: string; progress: number; error?: string; duration?: number };

function jobOf(page: Page): Promise<JobView> {
  return page.evaluate(() => {
    const state = window.__qmrTest!.jobStore.getState();
    const job = state.jobs.find((entry) => entry.id === state.selected)!;
    return { status: job.status, progress: job.progress, error: job.error, duration: job.transcript?.duration };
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
  const hub = await serveHub(options.repositories);
  const browser = await launchChromium(hub.args);
  const sampler = sampleProcessTree(browser.process()!.pid!);
  try {
    const page = await browser.newPage();
    await page.setViewport({ width: 1280, height: 820 });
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
    let job: JobView = { status: 'ready', progress: 0 };
    let changed = started;
    while (job.status !== 'done' && job.status !== 'error') {
      if (performance.now() - started > options.timeoutMs) throw new Error(`the page's job did not end in time (${job.status})`);
      if (performance.now() - changed > STALL_MS) throw new Error(`the page's job stalled (${job.status} ${job.progress}%)`);
      await new Promise((wait) => setTimeout(wait, POLL_MS));
      const seen = await jobOf(page).catch(() => job);
      const now = performance.now();
      if (seen.status !== job.status || seen.progress !== job.progress) changed = now;
      job = seen;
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
    await hub.close();
    await site.close();
  }
}
