import { execFileSync } from 'node:child_process';
import { existsSync, mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import puppeteer, { type Browser } from 'puppeteer-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { serveFolder, type StaticServer } from './static_server';

const chromium = '/usr/bin/chromium';

describe.skipIf(!existsSync(chromium))('the web UI in a plain browser', () => {
  let server: StaticServer;
  let browser: Browser;
  let outDir: string;

  beforeAll(async () => {
    outDir = mkdtempSync(join(tmpdir(), 'qmr-web-'));
    execFileSync('npx', ['--no-install', 'vite', 'build', '--logLevel', 'error', '--outDir', outDir], { stdio: 'inherit' });
    server = await serveFolder(outDir);
    browser = await puppeteer.launch({
      executablePath: chromium,
      headless: true,
      args: ['--no-sandbox', '--disable-gpu', '--disable-background-networking', '--disable-component-update',
        '--disable-sync', '--no-first-run', '--disable-quic'],
    });
  });
  afterAll(async () => {
    await browser?.close();
    await server?.close();
    rmSync(outDir, { recursive: true, force: true });
  });

  it('boots to the main window without the host, keeping settings in local storage', async () => {
    const page = await browser.newPage();
    await page.goto(`${server.url}/?test-hooks`);
    await page.waitForSelector('.main-window');
    expect(await page.evaluate(() => window.__qmrHost)).toBeUndefined();
    await page.evaluate(() => window.__qmrTest!.settingsStore.getState().set({ theme: 'light' }));
    await expect
      .poll(() => page.evaluate(() => localStorage.getItem('qmr-settings')), { timeout: 5000 })
      .toContain('"theme": "light"');
    await page.close();
  });
});
