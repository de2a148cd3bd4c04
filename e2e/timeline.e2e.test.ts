import { existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { createRequire } from 'node:module';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import type { Page } from 'puppeteer-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { spokenWav } from './audio_fixtures';
import { builtUi, chromium, openUiInChromium, type BrowserUi } from './browser_ui';
import { launchApp, type RunningApp } from './launch_app';
import { showTranscript, transcriptOf } from './transcript_editor';
import { noWaveformScenario, timelineScenarios } from './timeline';

// About 13.6 s, as long as the transcripts the scenarios show say.
const SPEECH =
  'Hello there. General Kenobi. You are a bold one. The price is five dollars and fifty cents. ' +
  'Back to you, price watchers. That is all for today, thank you for listening.';
// Screenshots land in e2e/.artifacts for a person to look at.
const artifacts = join(import.meta.dirname, '.artifacts');

/** What axe-core finds wrong (names, roles, contrast) inside the element, as "rule: target" lines. */
async function accessibilityViolations(page: Page, selector: string): Promise<string[]> {
  const source = readFileSync(createRequire(import.meta.url).resolve('axe-core/axe.min.js'), 'utf8');
  await page.evaluate(source);
  return page.evaluate(async (selector) => {
    const axe = (window as unknown as { axe: { run(context: string): Promise<{ violations: { id: string; nodes: { target: string[] }[] }[] }> } }).axe;
    const { violations } = await axe.run(selector);
    return violations.flatMap((violation) => violation.nodes.map((node) => `${violation.id}: ${node.target.join(' ')}`));
  }, selector);
}

describe.skipIf(!existsSync(chromium))('the timeline in a plain browser', () => {
  let ui: BrowserUi;

  beforeAll(async () => {
    spokenWav(builtUi(), 'talk', SPEECH);
    ui = await openUiInChromium({ args: ['--mute-audio', '--autoplay-policy=no-user-gesture-required'] });
  }, 240_000);
  afterAll(async () => {
    await ui?.close();
  });

  timelineScenarios(() => ({ page: ui.page, audio: { url: '/talk.wav' } }));
  noWaveformScenario(() => ({ page: ui.page, audio: {} }));
});

describe('the timeline in the desktop app', () => {
  let app: RunningApp;
  let audioDir: string;

  beforeAll(async () => {
    audioDir = mkdtempSync(join(tmpdir(), 'qmr-timeline-audio-'));
    spokenWav(audioDir, 'talk', SPEECH);
    app = await launchApp({ env: { QMR_TEST_HOOKS: '1' } });
  });
  afterAll(async () => {
    await app?.close();
    rmSync(audioDir, { recursive: true, force: true });
  });

  timelineScenarios(() => ({ page: app.page, audio: { path: join(audioDir, 'talk.wav') } }));
  noWaveformScenario(() => ({ page: app.page, audio: { path: join(audioDir, 'gone.wav') } }));

  it('keeps time running left to right in Arabic, in both themes and sizes (screenshots)', async () => {
    const { page } = app;
    mkdirSync(artifacts, { recursive: true });
    const transcript = transcriptOf([
      { id: 'a', start: 0.4, end: 2.6, text: 'Hello there.', speaker: 'A' },
      { id: 'b', start: 2.9, end: 5.2, text: 'General Kenobi.', speaker: 'B' },
      { id: 'c', start: 5.6, end: 9.8, text: 'مرحبا بكم في البرنامج', speaker: 'C' },
    ]);
    for (const [uiLang, theme] of [['en', 'light'], ['en', 'dark'], ['ar', 'light'], ['ar', 'dark']] as const) {
      await page.evaluate((uiLang, theme) => window.__qmrTest!.settingsStore.getState().set({ uiLang, theme }), uiLang, theme);
      await showTranscript(page, transcript, { path: join(audioDir, 'talk.wav') });
      await page.waitForSelector('.timeline-track[data-wave="ready"]', { timeout: 30_000 });
      // The track reads left to right whatever the page's direction.
      expect(await page.$eval('.timeline', (element) => getComputedStyle(element).direction)).toBe('ltr');
      expect(await accessibilityViolations(page, '.timeline')).toEqual([]);
      for (const [width, height] of [[1280, 820], [860, 600]]) {
        await page.setViewport({ width, height });
        await new Promise((resolve) => setTimeout(resolve, 300));
        await page.screenshot({ path: join(artifacts, `timeline-${uiLang}-${theme}-${width}.png`) });
      }
    }
    await page.evaluate(() => window.__qmrTest!.settingsStore.getState().set({ uiLang: 'en', theme: 'light' }));
  });
});
