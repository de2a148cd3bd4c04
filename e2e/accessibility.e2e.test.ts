/**
 * The accessibility audit: axe-core run in the real app on every screen and state a user meets, in
 * the light and the dark theme, in English and in Arabic (right to left). A serious or critical
 * finding, colour contrast included, fails the test. One launch of the app serves every state.
 *
 * With QMR_AUDIT_SHOTS=1 each audited state is also saved as a screenshot in e2e/.artifacts.
 */
import { mkdirSync, readFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { join } from 'node:path';
import type { Page } from 'puppeteer-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { Transcript } from '../ui/documents/transcript';
import type { Job } from '../ui/transcription/job';
import { launchApp, type RunningApp } from './launch_app';

const axeSource = readFileSync(createRequire(import.meta.url).resolve('axe-core/axe.min.js'), 'utf8');
const shots = process.env.QMR_AUDIT_SHOTS ? join(import.meta.dirname, '.artifacts', 'audit') : null;

declare global {
  interface Window {
    axe?: { run(context: Document, options: object): Promise<{ violations: AxeViolation[] }> };
  }
}

interface AxeViolation {
  id: string;
  impact: string | null;
  nodes: { target: unknown[]; failureSummary?: string }[];
}

const transcript: Transcript = {
  segments: [
    { id: 'a1', start: 0, end: 2.5, text: 'Good morning, and welcome to the meeting.', speaker: 'A' },
    { id: 'a2', start: 2.5, end: 5, text: 'Thank you. Shall we start with the budget?', speaker: 'B' },
    { id: 'a3', start: 5, end: 9, text: 'Yes. The budget for next year is ready.', speaker: 'A' },
  ],
  duration: 9,
  engine: 'Deepgram (nova-3)',
  language: 'en',
  speakers: { A: 'Anna' },
  createdAt: '2025-01-01T00:00:00.000Z',
};

function job(id: string, patch: Partial<Job>): Job {
  return { id, name: `${id}.mp3`, size: 2_400_000, mime: 'audio/mpeg', status: 'ready', progress: 0, engine: 'whisper-local', language: 'en', ...patch };
}

/** Serious and critical findings on the page as it is now, one line each. */
async function findings(page: Page): Promise<string[]> {
  return page.evaluate(async () => {
    const result = await window.axe!.run(document, { resultTypes: ['violations'] });
    return result.violations
      .filter((violation) => violation.impact === 'serious' || violation.impact === 'critical')
      .flatMap((violation) =>
        violation.nodes.map((node) => `${violation.id}: ${node.target.join(' ')} — ${(node.failureSummary ?? '').split('\n').slice(1).join(' ').trim()}`),
      );
  });
}

/** Shows only these jobs, the first one selected (or the welcome screen when there is none). */
async function showJobs(page: Page, jobs: Job[]): Promise<void> {
  await page.evaluate((jobs) => {
    const hooks = window.__qmrTest!;
    hooks.windowStore.setState({ settingsTab: null });
    hooks.jobStore.setState({ jobs, selected: jobs[0]?.id ?? null });
  }, jobs);
}

async function pressCtrl(page: Page, key: 'e' | 'f'): Promise<void> {
  await page.keyboard.down('Control');
  await page.keyboard.press(key);
  await page.keyboard.up('Control');
}

/** Each state: how to reach it from any other, and what must show before the audit runs. */
const STATES: { name: string; show(page: Page): Promise<void>; leave?(page: Page): Promise<void> }[] = [
  {
    name: 'recovery dialog',
    async show(page) {
      await showJobs(page, []);
      await page.evaluate((job) => window.__qmrTest!.recoveryOfferStore.setState({ offered: [job] }), job('notes', { status: 'done', transcript: {} as Transcript, dirty: true }));
      await page.waitForSelector('[role="dialog"] .recovery-list');
    },
    leave: (page) => page.evaluate(() => window.__qmrTest!.recoveryOfferStore.setState({ offered: [] })),
  },
  {
    name: 'welcome',
    async show(page) {
      await showJobs(page, []);
      await page.waitForSelector('.welcome');
    },
  },
  {
    name: 'job set-up',
    async show(page) {
      await showJobs(page, [job('interview', { engine: 'groq' }), job('second', {})]);
      await page.waitForSelector('.job-setup');
    },
  },
  {
    name: 'progress',
    async show(page) {
      await showJobs(page, [job('lecture', { status: 'transcribing', progress: 42, engine: 'deepgram', detail: 'piece 2 of 5' }), job('queued', { status: 'queued' })]);
      await page.waitForSelector('.job-progress');
    },
  },
  {
    name: 'progress of a long offline job',
    async show(page) {
      await showJobs(page, [job('hearing', { status: 'transcribing', progress: 7.04, position: { reached: 5040, total: 72000 } })]);
      await page.waitForSelector('.job-progress-reached');
    },
  },
  {
    name: 'error',
    async show(page) {
      await showJobs(page, [job('failed', { status: 'error', error: 'Invalid service key. Check it in Settings → Engines.' })]);
      await page.waitForSelector('.job-error');
    },
  },
  {
    name: 'editor with find bar and speakers panel',
    async show(page) {
      await showJobs(page, [job('meeting', { status: 'done', progress: 100, transcript, dirty: true })]);
      await page.waitForSelector('.transcript-editor');
      await page.evaluate(() => (document.activeElement as HTMLElement | null)?.blur());
      await pressCtrl(page, 'f');
      await page.waitForSelector('.find-bar');
      await page.keyboard.type('budget');
      // The chips read Find, Times, Speakers in every language.
      await page.evaluate(() => document.querySelectorAll<HTMLButtonElement>('.editor-chips button.chip')[2].click());
      await page.waitForSelector('.speakers-panel');
    },
  },
  {
    name: 'export dialog',
    async show(page) {
      await showJobs(page, [job('meeting', { status: 'done', progress: 100, transcript })]);
      await page.waitForSelector('.transcript-editor');
      await pressCtrl(page, 'e');
      await page.waitForSelector('.export-dialog .export-main:not([disabled])');
    },
    leave: (page) => page.keyboard.press('Escape'),
  },
  ...(['general', 'engines', 'cloud', 'languages', 'about'] as const).map((tab) => ({
    name: `settings: ${tab}`,
    async show(page: Page) {
      await showJobs(page, []);
      await page.evaluate((tab) => window.__qmrTest!.openSettings(tab), tab);
      await page.waitForSelector(`.settings-dialog [role="tabpanel"]`);
      // The tabs that ask the host or search folders settle first.
      await page.waitForFunction(() => !document.querySelector('.settings-dialog .spin'), { timeout: 15_000 });
    },
    leave: (page: Page) => page.evaluate(() => window.__qmrTest!.windowStore.setState({ settingsTab: null })),
  })),
  {
    name: 'consent dialog',
    async show(page) {
      await page.evaluate(() => window.__qmrTest!.settingsStore.getState().set({ consent: {} }));
      await showJobs(page, [job('call', { engine: 'groq' })]);
      await page.evaluate(() => void window.__qmrTest!.jobStore.getState().start('call'));
      await page.waitForSelector('.consent-dialog');
    },
    async leave(page) {
      await page.click('.consent-dialog .dialog-footer .btn:first-child');
      await page.waitForFunction(() => !document.querySelector('.consent-dialog'));
    },
  },
];

describe('the accessibility audit', () => {
  let app: RunningApp;

  beforeAll(async () => {
    app = await launchApp({ env: { QMR_TEST_HOOKS: '1' } });
    await app.page.setViewport({ width: 1280, height: 820 });
    await app.page.evaluate(axeSource);
    if (shots) mkdirSync(shots, { recursive: true });
  });
  afterAll(async () => {
    await app?.close();
  });

  it.each([
    ['en', 'light'],
    ['en', 'dark'],
    ['ar', 'light'],
    ['ar', 'dark'],
  ])('finds nothing serious on any screen in %s with the %s theme', async (uiLang, theme) => {
    const { page } = app;
    await page.evaluate((patch) => window.__qmrTest!.settingsStore.getState().set(patch), { uiLang, theme });
    await page.waitForFunction((lang) => document.documentElement.lang === lang, {}, uiLang);
    const found: Record<string, string[]> = {};
    for (const state of STATES) {
      await state.show(page);
      // Dialogs fade in: contrast is measured on what is finally shown (spinners go on for ever).
      await page.waitForFunction(() =>
        document.getAnimations().every((animation) => animation.playState !== 'running' || animation.effect?.getTiming().iterations === Infinity),
      );
      const lines = await findings(page);
      if (lines.length > 0) found[state.name] = lines;
      if (shots) await page.screenshot({ path: join(shots, `${uiLang}-${theme}-${state.name.replace(/[^a-z]+/g, '-')}.png`) });
      await state.leave?.(page);
    }
    expect(found).toEqual({});
  });
});
