/** A finished job with a long transcript, added to the real app's job list without showing it. */
import type { Page } from 'puppeteer-core';
import type { Transcript } from '../../ui/documents';

export async function addHiddenJob(page: Page, id: string, transcript: Transcript, mediaPath: string): Promise<string> {
  await page.evaluate(
    (id, transcript, path) => {
      const store = window.__qmrTest!.jobStore.getState();
      for (const job of store.jobs) store.remove(job.id);
      store.addJobs([{ id, name: 'meeting.mp3', path, size: 1, mime: 'audio/mpeg', status: 'done', progress: 100, engine: 'deepgram', language: 'en', transcript }]);
      store.select(null);
    },
    id,
    transcript,
    mediaPath,
  );
  await page.waitForFunction(() => !document.querySelector('.transcript-editor'));
  return id;
}
