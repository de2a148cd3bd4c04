/**
 * "Translate to English" with the offline engine's WebAssembly runtime in the real app, on a
 * tiny-sized synthetic model served by a local hub: the choice reaches the runtime's worker as its
 * `task` option, and the transcript says it was translated and from which language. The file is
 * handed over as the page's own bytes, as a browser hands it, which the page's runtime transcribes.
 */
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { Job } from '../ui/transcription/job';
import { spokenWav } from './audio_fixtures';
import { launchApp, type RunningApp } from './launch_app';
import { startLocalHub, type LocalHub } from './local_hub';
import { syntheticWhisper } from './synthetic_whisper/model_folder';

describe('translating with the offline engine', () => {
  let dir: string;
  let hub: LocalHub;
  let app: RunningApp;
  let audio: string;

  beforeAll(async () => {
    dir = mkdtempSync(join(tmpdir(), 'qmr-offline-translate-'));
    const model = syntheticWhisper(join(dir, 'models'), 'tiny');
    audio = spokenWav(dir, 'intervista', 'Buongiorno a tutti e benvenuti a Roma.').path;
    hub = await startLocalHub(new Map(), { repositories: { [model.repository]: model.folder } });
    app = await launchApp({ env: { QMR_TEST_HOOKS: '1', QMR_HUB_PREFIX: hub.prefix } });
    await app.page.evaluate(() =>
      window.__qmrTest!.settingsStore.getState().set({ engine: 'whisper-local', whisperModel: 'tiny', audioLang: 'auto', task: 'translate' }),
    );
  }, 180_000);
  afterAll(async () => {
    expect(await app?.close()).toBe(0);
    await hub?.close();
    rmSync(dir, { recursive: true, force: true });
  });

  it('hands the translate task to the runtime and keeps the detected language beside the English text', async () => {
    const { page } = app;
    // What the page asks of the runtime's worker, as it crosses into the worker.
    await page.evaluate(() => {
      const sent: unknown[] = [];
      (window as unknown as { __sentTasks: unknown[] }).__sentTasks = sent;
      const post = Worker.prototype.postMessage;
      Worker.prototype.postMessage = function (this: Worker, message: { type?: string; options?: { task?: unknown } }, ...rest: never[]) {
        if (message?.type === 'transcribe') sent.push(message.options?.task);
        return post.call(this, message, ...rest);
      } as typeof post;
    });
    const id = await page.evaluate((base64) => {
      const bytes = Uint8Array.from(atob(base64), (char) => char.charCodeAt(0));
      const file = new File([bytes], 'intervista.wav', { type: 'audio/wav' });
      const store = window.__qmrTest!.jobStore;
      store.getState().addFiles([{ name: file.name, size: file.size, mime: file.type, file }]);
      const job = store.getState().jobs.at(-1)!;
      void store.getState().start(job.id);
      return job.id;
    }, readFileSync(audio).toString('base64'));
    // A run takes a while on a busy machine, longer than one DevTools call may wait: the test polls.
    await expect
      .poll(() => page.evaluate((id) => window.__qmrTest!.jobStore.getState().jobs.find((job) => job.id === id)!.status, id), {
        timeout: 300_000,
        interval: 1000,
      })
      .toMatch(/^(done|error)$/);
    const job: Omit<Job, 'file'> = await page.evaluate((id) => {
      const { file: _file, ...job } = window.__qmrTest!.jobStore.getState().jobs.find((entry) => entry.id === id)!;
      return job;
    }, id);
    expect(job.error).toBeUndefined();
    expect(job.task).toBe('translate');
    expect(await page.evaluate(() => (window as unknown as { __sentTasks: unknown[] }).__sentTasks)).toEqual(['translate']);
    // The synthetic model "hears" English whatever it is given.
    expect(job.transcript).toMatchObject({ engine: 'Whisper tiny (CPU) → English', language: 'en', sourceLanguage: 'en' });
    expect(job.transcript!.segments.length).toBeGreaterThan(0);
  }, 400_000);
});
